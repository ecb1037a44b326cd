#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace quillmark::test {

// A TCP server on 127.0.0.1 and a free port for protocol tests. For each
// connection, one at a time, it waits `delay`, sends `greeting` (nothing when
// empty), then either closes or holds the connection until the peer closes.
// With no greeting and holding, it is a silent peer that accepts and never
// writes.
class ScriptedTcpServer {
public:
    struct Script {
        std::string greeting;
        std::chrono::milliseconds delay{0};
        bool closeAfterGreeting = true;
    };

    explicit ScriptedTcpServer(Script script);
    ~ScriptedTcpServer();
    ScriptedTcpServer(const ScriptedTcpServer&) = delete;
    ScriptedTcpServer& operator=(const ScriptedTcpServer&) = delete;

    static ScriptedTcpServer silent() { return ScriptedTcpServer(Script{"", {}, false}); }

    std::uint16_t port() const { return m_port; }
    // Waits until the peer has closed `count` connections in all, or the time is up.
    bool waitForPeerCloses(int count, std::chrono::milliseconds limit);
    // Connections whose peer closed before the greeting was due.
    int closedBeforeGreeting();

private:
    void serve();
    void serveConnection(int connection);

    Script m_script;
    int m_listener = -1;
    int m_wake = -1;
    std::uint16_t m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_peerCloses = 0;
    int m_closedBeforeGreeting = 0;
    std::thread m_thread;
};

// A port on 127.0.0.1 that is bound but not listening, so a connection to it
// is refused at once, for as long as the object lives.
class ClosedTcpPort {
public:
    ClosedTcpPort();
    ~ClosedTcpPort();
    ClosedTcpPort(const ClosedTcpPort&) = delete;
    ClosedTcpPort& operator=(const ClosedTcpPort&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    int m_socket = -1;
    std::uint16_t m_port = 0;
};

} // namespace quillmark::test
