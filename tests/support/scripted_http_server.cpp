/*
 * Serves scripted HTTP answers on a loopback port from one background thread. The thread accepts a
 * connection, reads one request, records it, asks the handler for a response, sends that and
 * closes, so connections are handled strictly one after another. Each wait also watches a wake
 * pipe; the destructor writes one byte to it that is never read, so from then on every wait
 * reports a stop. The recorded requests are shared with the test's threads under the mutex.
 */
#include "support/scripted_http_server.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::test {

namespace {

// Closes the connection however answer() leaves.
struct ConnectionCloser {
    int fd;
    ~ConnectionCloser() { ::close(fd); }
};

std::string lowerCased(std::string text)
{
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

void sendAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error return; without it, SIGPIPE would by default end the whole
        // test process.
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 207:
        return "Multi-Status";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Status";
    }
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& lowerCaseName) const
{
    // answer() stores names in lower case and the comparison is exact, so "Content-Type" finds
    // nothing where "content-type" does. The first of several equal names wins.
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return std::nullopt;
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so servers in parallel tests do not collide;
    // getsockname below reads the chosen one back into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("The scripted HTTP server could not listen.");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts last, since serve() uses the listener and the wake pipe at once.
    m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    const char stop = 's';
    (void)::write(m_wake[1], &stop, 1);
    // Join before closing: the thread may still be polling these descriptors, and a closed number
    // could be reused for something else.
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

std::string ScriptedHttpServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const
{
    // The caller gets a copy, because the server thread may append to the list as soon as the lock
    // is released.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool ScriptedHttpServer::waitReadable(int fd) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    // There is no timeout, and a poll interrupted by a signal is simply repeated. A hang-up on fd
    // also ends the wait with true, and the caller's next recv reports it. A stop wins when both
    // descriptors are ready.
    while (::poll(fds, 2, -1) < 0) {
    }
    return (fds[1].revents & POLLIN) == 0;
}

void ScriptedHttpServer::serve()
{
    // While a connection is left unanswered, later clients wait in the listen queue until it ends.
    while (waitReadable(m_listener)) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            answer(connection);
        }
    }
}

void ScriptedHttpServer::answer(int connection)
{
    const ConnectionCloser closer{connection};
    std::string received;
    char chunk[4096];
    // Gives false on a stop, a hang-up or an error alike; the callers then drop the connection.
    const auto readMore = [&] {
        if (!waitReadable(connection)) {
            return false;
        }
        const auto n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        received.append(chunk, static_cast<std::size_t>(n));
        return true;
    };

    std::size_t headerEnd;
    // Searching all that has been received finds the blank line even when it is split between two
    // reads.
    while ((headerEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore()) {
            return;
        }
    }
    RecordedRequest request;
    std::size_t lineStart = 0;
    std::size_t contentLength = 0;
    while (lineStart < headerEnd) {
        const auto lineEnd = received.find("\r\n", lineStart);
        const auto line = received.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        // An empty method marks the request line. In "GET /a HTTP/1.1" the spaces are at 3 and 6,
        // so the method is "GET" and the target is the 2 characters from 4, "/a".
        if (request.method.empty()) {
            const auto first = line.find(' ');
            const auto second = line.find(' ', first + 1);
            request.method = line.substr(0, first);
            request.target = line.substr(first + 1, second - first - 1);
            continue;
        }
        const auto colon = line.find(':');
        auto name = lowerCased(line.substr(0, colon));
        auto value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            contentLength = std::stoul(value);
        }
        request.headers.emplace_back(std::move(name), std::move(value));
    }
    // The 4 is the blank line's "\r\n\r\n". With headerEnd 40 and a content length of 10, reading
    // goes on until 54 bytes are in. Without a Content-Length header the body is empty.
    while (received.size() < headerEnd + 4 + contentLength) {
        if (!readMore()) {
            return;
        }
    }
    request.body = received.substr(headerEnd + 4, contentLength);
    {
        // Recorded before the handler runs, so a client that has its answer can rely on the
        // request being listed. The lock is released first, which lets the handler call requests()
        // without deadlock.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    const auto response = m_handler(request);
    if (response.neverAnswer) {
        // Until the client hangs up (recv gives 0) or the server stops.
        while (readMore()) {
        }
        return;
    }
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    // A HEAD answer states the body's length but must not carry the body.
    if (request.method != "HEAD") {
        text += response.body;
    }
    sendAll(connection, text);
}

} // namespace quillmark::test
