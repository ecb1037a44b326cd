/*
 * Answers each loopback connection with one response from the test's handler, then closes it. An
 * acceptor thread runs serve() and starts one worker per connection, which runs answer(): it reads
 * the request, records it, calls the handler and writes the result. Workers run side by side, so
 * the handler can be called from several threads at once. The atomic m_stopping tells the threads
 * to finish, and m_mutex guards the recorded requests.
 */
#include "support/tiny_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmark::test {

TinyHttpServer::TinyHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 16) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t length = sizeof address;
    // Port 0 let the kernel pick a free port, so the real number has to be asked for.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { serve(); });
}

TinyHttpServer::~TinyHttpServer()
{
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    // The acceptor is joined first because it is the thread that adds to m_workers; after that the
    // list can no longer change and is walked without a lock.
    m_acceptor.join();
    for (auto& worker : m_workers) {
        worker.join();
    }
    close(m_listener);
}

std::string TinyHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<TinyHttpServer::Request> TinyHttpServer::requests() const
{
    // Returns a copy made under the lock, as workers may still be adding requests.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TinyHttpServer::serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        // The 100 ms limit brings the loop back to check m_stopping even when nobody connects.
        if (poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        const int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        m_workers.emplace_back([this, connection] { answer(connection); });
    }
}

void TinyHttpServer::answer(int connection)
{
    std::string received;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos && !m_stopping) {
        pollfd readable{connection, POLLIN, 0};
        if (poll(&readable, 1, 100) <= 0) {
            continue;
        }
        const auto count = read(connection, buffer, sizeof buffer);
        if (count <= 0) {
            close(connection);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(count));
        // Searches everything received so far, so a blank line split across two reads is still
        // found.
        headEnd = received.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) {
        close(connection);
        return;
    }
    // The head keeps the line break of its last header, and the four separator bytes are left out.
    // For "GET / HTTP/1.1\r\n\r\nhi", headEnd is 14, the head is the first 16 bytes and the body
    // starts at 18 with "hi".
    Request request{received.substr(0, headEnd + 2), received.substr(headEnd + 4)};
    std::size_t contentLength = 0;
    for (const auto* name : {"Content-Length: ", "content-length: "}) {
        if (const auto at = request.head.find(name); at != std::string::npos) {
            // stoul stops at the carriage return after the digits. Without a matching header the
            // length stays 0 and no more body is read.
            contentLength = std::stoul(request.head.substr(at + std::char_traits<char>::length(name)));
        }
    }
    while (request.body.size() < contentLength && !m_stopping) {
        const auto count = read(connection, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        request.body.append(buffer, static_cast<std::size_t>(count));
    }
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the handler runs, so a client that has its response finds the request in
        // requests().
        m_requests.push_back(request);
    }
    const auto response = m_handler(request, m_stopping);
    std::size_t sent = 0;
    while (sent < response.size()) {
        // write may take only part of the response, so the loop goes on from the first unsent
        // byte.
        const auto count = write(connection, response.data() + sent, response.size() - sent);
        if (count <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(count);
    }
    close(connection);
}

} // namespace quillmark::test
