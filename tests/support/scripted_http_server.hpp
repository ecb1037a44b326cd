#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark::test {

// A plain HTTP/1.1 server on 127.0.0.1 for the cases no real store shows on
// demand (endless paging, odd bodies, a peer that never answers). It answers
// one connection at a time, closes each after its response, and records
// every request it read.
class ScriptedHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;                                       // as sent: path and query, still encoded
        std::vector<std::pair<std::string, std::string>> headers; // names in lower case
        std::string body;

        std::string header(const std::string& lowerCaseName) const;
    };

    struct Response {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    // The handler runs on the server's thread; it may block, for example to
    // play a peer that never answers, until stopped() turns true.
    explicit ScriptedHttpServer(std::function<Response(const Request&)> handler);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string endpoint() const;
    std::vector<Request> requests() const;
    bool stopped() const { return m_stopping.load(); }

private:
    void serve();
    void answer(int connection);

    std::function<Response(const Request&)> m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

} // namespace quillmark::test
