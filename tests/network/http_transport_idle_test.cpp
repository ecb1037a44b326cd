#include "network/http_transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "storage/transport_error.hpp"
#include "support/tiny_http_server.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::TinyHttpServer;

// A request with a body waits for its answer no longer than one without: the
// bytes sent at the start do not keep a silent peer's connection alive.
TEST(HttpTransport, TheIdleTimeOutCountsFromTheLastByteSent)
{
    TinyHttpServer server([](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) {
        while (!stopping) {
            std::this_thread::sleep_for(10ms);
        }
        return std::string();
    });
    const std::string body(2000, 'x');
    for (const char* method : {"GET", "POST", "PUT"}) {
        HttpRequest request;
        request.method = method;
        request.url = server.url("/event");
        if (std::string(method) != "GET") {
            request.body = {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
        }
        request.idleTimeout = 1s;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(HttpTransport::perform(request, {}), TransportError) << method;
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, 900ms) << method;
        EXPECT_LT(waited, 2500ms) << method;
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

} // namespace
} // namespace quillmark
