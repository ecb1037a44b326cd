#include "support/scripted_http_server.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::test {

namespace {

std::string lowerCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Appends what the connection gives next; false once it is closed.
bool readMore(int connection, std::string& buffer)
{
    char chunk[16384];
    const auto count = ::recv(connection, chunk, sizeof chunk, 0);
    if (count <= 0) {
        return false;
    }
    buffer.append(chunk, static_cast<std::size_t>(count));
    return true;
}

void sendAll(int connection, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto count = ::send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

} // namespace

std::string ScriptedHttpServer::Request::header(const std::string& lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return {};
}

ScriptedHttpServer::ScriptedHttpServer(std::function<Response(const Request&)> handler) : m_handler(std::move(handler))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_stopping = true;
    m_thread.join();
    ::close(m_listener);
}

std::string ScriptedHttpServer::endpoint() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void ScriptedHttpServer::serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        answer(connection);
        ::close(connection);
    }
}

void ScriptedHttpServer::answer(int connection)
{
    std::string buffer;
    std::size_t headEnd = std::string::npos;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(connection, buffer)) {
            return;
        }
    }

    Request request;
    std::size_t lineStart = 0;
    bool firstLine = true;
    while (lineStart < headEnd) {
        const auto lineEnd = buffer.find("\r\n", lineStart);
        const auto line = buffer.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (firstLine) {
            const auto space = line.find(' ');
            const auto secondSpace = line.find(' ', space + 1);
            request.method = line.substr(0, space);
            request.target = line.substr(space + 1, secondSpace - space - 1);
            firstLine = false;
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            request.headers.emplace_back(lowerCased(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
    }
    const auto lengthText = request.header("content-length");
    const std::size_t bodyLength = lengthText.empty() ? 0 : std::stoul(lengthText);
    while (buffer.size() < headEnd + 4 + bodyLength) {
        if (!readMore(connection, buffer)) {
            return;
        }
    }
    request.body = buffer.substr(headEnd + 4, bodyLength);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }

    const auto response = m_handler(request);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    sendAll(connection, head + response.body);
}

} // namespace quillmark::test
