#include "network/http_transport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "storage/operation_cancelled.hpp"
#include "support/tiny_http_server.hpp"

// An upload's commit point is its last byte: a stop before it abandons the
// request (the server keeps nothing), a stop after it waits for the answer,
// since the server has the whole body and stores it.

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// A peer whose connections wait in the listen queue, never accepted and never
// read, with a small receive buffer: only a little of a large body can leave.
class UnreadPeer {
public:
    UnreadPeer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int smallBuffer = 16 * 1024;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 4) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback socket for the unread peer";
        }
        m_port = ntohs(address.sin_port);
    }
    ~UnreadPeer() { ::close(m_socket); }
    UnreadPeer(const UnreadPeer&) = delete;
    UnreadPeer& operator=(const UnreadPeer&) = delete;

    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

TEST(HttpTransportCommit, AStopAfterTheWholeBodyWentOutWaitsForTheAnswerOnlyForAnUpload)
{
    std::atomic<bool> received{false};
    test::TinyHttpServer server([&](const test::TinyHttpServer::Request&, const std::atomic<bool>&) {
        received = true;
        std::this_thread::sleep_for(300ms); // the server stores the body
        return std::string("HTTP/1.1 201 Created\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload);
        received = false;
        const std::string body(1000, 'b');
        HttpRequest request;
        request.method = "PUT";
        request.url = server.url("/object");
        request.body = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        request.completesOnceSent = upload;
        std::stop_source stop;
        std::thread canceller([&] {
            while (!received) {
                std::this_thread::sleep_for(1ms);
            }
            stop.request_stop();
        });
        if (upload) {
            EXPECT_EQ(HttpTransport::perform(request, stop.get_token()).statusCode, 201);
        } else {
            EXPECT_THROW(HttpTransport::perform(request, stop.get_token()), OperationCancelled);
        }
        canceller.join();
    }
}

TEST(HttpTransportCommit, AStopWhileTheBodyIsStillGoingOutEndsTheUploadAtOnce)
{
    // A peer that never reads: most of a large body cannot leave, however
    // slowly the stop arrives.
    const UnreadPeer unread;
    const std::vector<std::uint8_t> body(64 * 1024 * 1024, 'u');
    HttpRequest request;
    request.method = "PUT";
    request.url = "http://127.0.0.1:" + std::to_string(unread.port()) + "/object";
    request.body = body;
    request.completesOnceSent = true;
    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(HttpTransport::perform(request, stop.get_token()), OperationCancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

} // namespace
} // namespace quillmark
