#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::test {

// A loopback HTTP/1.1 server for transport tests: each connection gets the
// request read up to the end of its headers (and the body by Content-Length),
// then the handler's raw response bytes. A handler may sleep or return
// nothing to model a silent peer. Stops and joins on destruction.
class TinyHttpServer {
public:
    struct Request {
        std::string head; // request line and headers
        std::string body;
    };
    using Handler = std::function<std::string(const Request&, const std::atomic<bool>& stopping)>;

    explicit TinyHttpServer(Handler handler);
    ~TinyHttpServer();
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = "/") const;
    std::vector<Request> requests() const;

private:
    void serve();
    void answer(int connection);

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

} // namespace quillmark::test
