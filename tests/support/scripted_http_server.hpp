#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/poll_until.hpp"
#include "support/tiny_http_server.hpp"

namespace quillmark::test {

// A loopback HTTP server whose answer the test sets and changes between
// requests: a status and a body, late or never (a silent peer that holds the
// connection until the server goes away).
class ScriptedHttpServer {
public:
    void reply(int statusCode, std::string body, std::chrono::milliseconds delay = {})
    {
        std::lock_guard lock(m_mutex);
        m_statusCode = statusCode;
        m_body = std::move(body);
        m_delay = delay;
        m_silent = false;
    }
    void silent()
    {
        std::lock_guard lock(m_mutex);
        m_silent = true;
    }

    std::string url(const std::string& path) const { return m_server.url(path); }
    std::vector<TinyHttpServer::Request> requests() const { return m_server.requests(); }

    // Waits, without running any event loop, until count requests arrived.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
    {
        return pollUntil([this, count] { return requests().size() >= count; }, timeout);
    }

private:
    std::string answer(const std::atomic<bool>& stopping)
    {
        std::unique_lock lock(m_mutex);
        const bool silent = m_silent;
        const auto delay = m_delay;
        const std::string response =
            "HTTP/1.1 " + std::to_string(m_statusCode) +
            " Scripted\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(m_body.size()) +
            "\r\nConnection: close\r\n\r\n" + m_body;
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!stopping && (silent || std::chrono::steady_clock::now() < until)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return silent ? std::string() : response;
    }

    mutable std::mutex m_mutex;
    int m_statusCode = 200;
    std::string m_body;
    std::chrono::milliseconds m_delay{};
    bool m_silent = false;
    // Last: it stops and joins its workers before the state they read goes.
    TinyHttpServer m_server{
        [this](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) { return answer(stopping); }};
};

// A loopback address where nothing listens: connections to it are refused.
inline std::string refusingURL(const std::string& path)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    close(listener); // never listened on: the port refuses
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

} // namespace quillmark::test
