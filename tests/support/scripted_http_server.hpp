#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark::test {

// One request as it arrived on the wire.
struct RecordedRequest {
    std::string method;
    // The request target exactly as sent ("/a%20b/c.txt").
    std::string target;
    // Names in lower case, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& lowerCaseName) const;
};

struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Keeps the connection open without a byte until the client gives up or
    // the server stops: for time-out and cancellation tests.
    bool neverAnswer = false;
};

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for checking what a
// client puts on the wire and how it takes scripted answers: one connection
// per request, answered by the handler on the server's own thread. Stands in
// only where no real peer can be made to answer so (redirects, odd codes).
class ScriptedHttpServer {
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

    explicit ScriptedHttpServer(Handler handler);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:PORT", without a final "/".
    std::string url() const;
    std::vector<RecordedRequest> requests() const;

private:
    void serve();
    void answer(int connection);
    // Waits until the connection has bytes (or closes) or the server stops.
    bool waitReadable(int connection) const;

    Handler m_handler;
    int m_listener = -1;
    // Written once to wake the server's poll when it must stop.
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};

} // namespace quillmark::test
