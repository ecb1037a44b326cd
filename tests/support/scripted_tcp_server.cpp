/*
 * Runs scripted TCP connections on one background thread, and separately holds a loopback port
 * that nothing listens on. The constructor has the socket listening before the thread starts, so a
 * test can connect as soon as it has the object. serve() accepts a connection and passes it to
 * serveConnection(), which must return before the next one is accepted. Waits for incoming data or
 * connections go through waitReadable(), which also watches an eventfd, so the destructor can end
 * them with one write. The close counters are shared with the test under m_mutex.
 */
#include "support/scripted_tcp_server.hpp"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillmark::test {

namespace {

[[noreturn]] void failWithErrno(const char* what)
{
    throw std::system_error(errno, std::system_category(), what);
}

// Binds a new TCP socket to 127.0.0.1 and a free port; returns the socket.
int bindLoopback(std::uint16_t& port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        failWithErrno("socket");
    }
    // The port stays 0 here, which asks the kernel for a free one; getsockname then overwrites the
    // address with the port it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(socket);
        failWithErrno("bind");
    }
    port = ntohs(address.sin_port);
    return socket;
}

enum class Event { timedOut, readable, woken };

// Waits for the descriptor to become readable, the wake signal, or the time-out (-1: none).
Event waitReadable(int descriptor, int wake, int timeoutMs)
{
    std::array<pollfd, 2> watched{pollfd{descriptor, POLLIN, 0}, pollfd{wake, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched.data(), watched.size(), timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return Event::timedOut;
        }
        // The wake signal wins when both are ready. Nothing reads the eventfd, so once written it
        // stays readable: the same write ends the wait inside a connection and then the accept
        // loop.
        return watched[1].revents != 0 ? Event::woken : Event::readable;
    }
}

// Reads what the peer sent; true when it has closed its side.
bool peerHasClosed(int connection)
{
    char buffer[512];
    // A result of 0 is an orderly close, and an error such as a reset counts as one too. The
    // received bytes are dropped, at most 512 a call; poll reports any rest again.
    const auto received = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
    return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

} // namespace

ScriptedTcpServer::ScriptedTcpServer(Script script) : m_script(std::move(script))
{
    m_listener = bindLoopback(m_port);
    if (::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        failWithErrno("listen");
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0) {
        ::close(m_listener);
        failWithErrno("eventfd");
    }
    m_thread = std::thread([this] { serve(); });
}

ScriptedTcpServer::~ScriptedTcpServer()
{
    ::eventfd_write(m_wake, 1);
    // The thread still polls both descriptors, so it has to end before they are closed.
    m_thread.join();
    ::close(m_wake);
    ::close(m_listener);
}

bool ScriptedTcpServer::waitForPeerCloses(int count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // The count runs from the server's start, not from this call: after two closes, waiting for 2
    // returns true at once.
    return m_changed.wait_for(lock, limit, [&] { return m_peerCloses >= count; });
}

int ScriptedTcpServer::closedBeforeGreeting()
{
    const std::lock_guard lock(m_mutex);
    return m_closedBeforeGreeting;
}

void ScriptedTcpServer::serve()
{
    while (waitReadable(m_listener, m_wake, -1) == Event::readable) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        serveConnection(connection);
        ::close(connection);
    }
}

void ScriptedTcpServer::serveConnection(int connection)
{
    const auto recordPeerClose = [this](bool beforeGreeting) {
        const std::lock_guard lock(m_mutex);
        ++m_peerCloses;
        m_closedBeforeGreeting += beforeGreeting ? 1 : 0;
        m_changed.notify_all();
    };

    const auto delayEnd = std::chrono::steady_clock::now() + m_script.delay;
    for (;;) {
        // Recomputed each round, because data from the peer ends a wait early without ending the
        // delay. Rounding up turns 0.4 ms left into 1; truncation would give 0 and send the
        // greeting too soon.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(delayEnd - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const auto event = waitReadable(connection, m_wake, static_cast<int>(left.count()));
        if (event == Event::woken) {
            return;
        }
        if (event == Event::readable && peerHasClosed(connection)) {
            recordPeerClose(true);
            return;
        }
    }

    if (!m_script.greeting.empty()) {
        ::send(connection, m_script.greeting.data(), m_script.greeting.size(), MSG_NOSIGNAL);
    }
    // The server closes first here, so this connection never adds to m_peerCloses.
    if (m_script.closeAfterGreeting) {
        return;
    }
    while (waitReadable(connection, m_wake, -1) == Event::readable) {
        if (peerHasClosed(connection)) {
            recordPeerClose(false);
            return;
        }
    }
}

ClosedTcpPort::ClosedTcpPort()
{
    m_socket = bindLoopback(m_port);
}

ClosedTcpPort::~ClosedTcpPort()
{
    ::close(m_socket);
}

} // namespace quillmark::test
