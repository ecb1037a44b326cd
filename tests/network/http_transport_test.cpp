/*
 * Sends requests through HttpTransport::perform, mostly to loopback servers whose handlers return
 * raw HTTP text, so a test controls the exact bytes of the answer. The checks then look at the
 * returned response, at what the server recorded, or at the type of exception. Network failures
 * and refused schemes surface as TransportError, a stop as OperationCancelled, a body past its
 * bound as StorageClientError, and a chunk handler's exception as itself. Handlers that stay
 * silent watch the server's stopping flag, without which they would never return.
 */
#include "network/http_transport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <thread>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/transport_error.hpp"
#include "support/scoped_environment_variable.hpp"
#include "support/temporary_folder.hpp"
#include "support/tiny_http_server.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using test::TinyHttpServer;
using ::testing::MatchesRegex;

// Content-Length is taken from the body, so the two agree; tests that need a wrong or absent
// length write the response by hand. Text in extra goes straight in front of the Connection
// header, so each header line in it must end with its own CRLF.
std::string response(const std::string& status, const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
           "Connection: close\r\n\r\n" + body;
}

// Holds the connection open without answering until the server stops.
std::string silence(const std::atomic<bool>& stopping)
{
    while (!stopping) {
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

TEST(HttpTransport, SendsTheRequestAsGivenAndReadsTheResponse)
{
    TinyHttpServer server([](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        return response("201 Created", "made", "ETag: \"abc\"\r\n");
    });
    const std::string body = "payload bytes";
    HttpRequest request;
    request.method = "PUT";
    // The escapes, the dot segment and the empty segment must reach the server unchanged. By
    // default libcurl resolves "/./" away, which would ask for a different object on a server that
    // takes paths literally.
    request.url = server.url("/a%20b/./c%2Bd//e");
    request.headers = {{"X-Custom", "1"}};
    request.body = {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
    const auto answer = HttpTransport::perform(request, {});
    EXPECT_EQ(answer.statusCode, 201);
    // The server sent the name as "ETag", so the lower-case lookup also shows that case does not
    // matter. The quotes are part of the value and stay.
    EXPECT_EQ(answer.header("etag"), "\"abc\"");
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), "made");

    const auto seen = server.requests().at(0);
    EXPECT_TRUE(seen.head.starts_with("PUT /a%20b/./c%2Bd//e HTTP/1.1\r\n")) << seen.head;
    // libcurl can add "Expect: 100-continue" to an upload and then hold the body back while it
    // waits for an interim reply, which a simple server may never send.
    EXPECT_EQ(seen.head.find("Expect:"), std::string::npos);
    EXPECT_NE(seen.head.find("X-Custom: 1"), std::string::npos);
    EXPECT_EQ(seen.body, body);
}

// Header names are ASCII whatever the user's locale: a Turkish one turns a
// capital I into a dotless i when lower-casing a byte. The locale is compiled
// into a folder of the test's own, so the machine's locales do not matter.
TEST(HttpTransport, ReadsHeaderNamesTheSameUnderATurkishLocale)
{
    const test::TemporaryFolder locales;
    const auto compile =
        "localedef -i tr_TR -f ISO-8859-9 '" + (locales.path() / "tr_TR.ISO-8859-9").string() + "' >/dev/null 2>&1";
    // setlocale looks for compiled locales in LOCPATH, so the variable has to be set before the
    // call below.
    const test::ScopedEnvironmentVariable path("LOCPATH", locales.path().string());
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (std::system(compile.c_str()) != 0 || std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") == nullptr) {
        GTEST_SKIP() << "no Turkish locale could be made (localedef)";
    }
    // Must be asked while the Turkish locale is active. The result is only checked after the old
    // locale is back.
    const bool foldsDifferently = std::tolower('I') != 'i';
    TinyHttpServer server([](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        // Both names contain a capital I, the letter that the locale folds differently; a name
        // without one would pass either way.
        return response("200 OK", "", "LOCATION: /x\r\nX-ID: 7\r\n");
    });
    HttpRequest request;
    request.url = server.url("/");
    const auto answer = HttpTransport::perform(request, {});
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_TRUE(foldsDifferently) << "this locale does not show the fault";
    EXPECT_EQ(answer.header("location"), "/x");
    EXPECT_EQ(answer.header("x-id"), "7");
}

// The caller gets the 307 itself. Had the redirect been followed, the result would have come from
// the other address instead.
TEST(HttpTransport, ReturnsRedirectsInsteadOfFollowingThem)
{
    TinyHttpServer server([](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        return response("307 Temporary Redirect", "", "Location: http://127.0.0.1:1/elsewhere\r\n");
    });
    HttpRequest request;
    request.url = server.url("/");
    const auto answer = HttpTransport::perform(request, {});
    EXPECT_EQ(answer.statusCode, 307);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpTransport, SpeaksOnlyHttpAndHttps)
{
    // libcurl can be built with support for these schemes, so refusing them is up to the
    // transport. Otherwise a file URL would read from the local disk.
    for (const auto* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"}) {
        HttpRequest request;
        request.url = url;
        EXPECT_THROW(HttpTransport::perform(request, {}), TransportError) << url;
    }
}

TEST(HttpTransport, ARefusedConnectionIsATransportError)
{
    int port = 0;
    {
        // The server exists only to supply a port number. Its block ends before the request
        // starts, so by then nothing listens on that port.
        TinyHttpServer closed([](const TinyHttpServer::Request&, const std::atomic<bool>&) { return std::string(); });
        port = closed.port();
    }
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_THROW(HttpTransport::perform(request, {}), TransportError);
}

TEST(HttpTransport, AStopRequestEndsAWaitingRequestPromptly)
{
    TinyHttpServer server(
        [](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) { return silence(stopping); });
    std::stop_source stop;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    HttpRequest request;
    request.url = server.url("/slow");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(HttpTransport::perform(request, stop.get_token()), OperationCancelled);
    // Measured before the join so that the canceller's own ending does not count. The stop comes
    // after 200 ms, which leaves about 700 ms for the transport to react.
    const auto waited = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_LT(waited, 900ms); // well before the next one-second progress tick would notice
}

TEST(HttpTransport, AnIdlePeerTimesOutButAStartedStopIsNotAnError)
{
    TinyHttpServer server(
        [](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) { return silence(stopping); });
    HttpRequest request;
    request.url = server.url("/");
    request.idleTimeout = 1s;
    EXPECT_THROW(HttpTransport::perform(request, {}), TransportError);

    // The stop is requested before perform is called, and the same request still carries its
    // one-second limit. The result must be a cancellation, not a time-out.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(HttpTransport::perform(request, stopped.get_token()), OperationCancelled);
}

TEST(HttpTransport, StreamsTheBodyToAChunkHandlerAndCarriesItsError)
{
    const std::string body(100'000, 'x');
    TinyHttpServer server(
        [&](const TinyHttpServer::Request&, const std::atomic<bool>&) { return response("200 OK", body); });
    std::size_t received = 0;
    HttpRequest request;
    request.url = server.url("/");
    // The body may arrive in any number of pieces, so only the sum of their sizes is compared.
    // Bytes given to the handler are not stored as well, hence the empty answer.body below.
    request.onBodyChunk = [&](const char*, std::size_t size) { received += size; };
    const auto answer = HttpTransport::perform(request, {});
    EXPECT_EQ(received, body.size());
    EXPECT_TRUE(answer.body.empty());

    // The exception must reach the caller with its own type, not recast as a TransportError, so
    // that a parser's failure can be told from a network failure.
    request.onBodyChunk = [](const char*, std::size_t) { throw std::logic_error("parser gave up"); };
    EXPECT_THROW(HttpTransport::perform(request, {}), std::logic_error);
}

// The answer to a bounded request, or the refusal's text.
std::string boundedAnswer(const std::string& rawResponse, std::int64_t maxBytes)
{
    TinyHttpServer server([&](const TinyHttpServer::Request&, const std::atomic<bool>&) { return rawResponse; });
    HttpRequest request;
    request.url = server.url("/object");
    // The name is what the refusal shows in quotes, so refusalOf expects "object.bin" as well.
    request.bodyBound = MemoryBound{.name = "object.bin", .maxBytes = maxBytes};
    try {
        const auto answer = HttpTransport::perform(request, {});
        return "read " + std::to_string(answer.body.size());
    } catch (const StorageClientError& error) {
        return error.what();
    }
}

// The refusal as a pattern, with the object's size as a pattern of its own:
// a growing body is stopped at the first piece libcurl hands over past the
// bound, and how the bytes arrive in pieces is up to the network.
std::string refusalOf(const std::string& sizePattern)
{
    // MatchesRegex compares the whole text, so the literal dots and parentheses are escaped while
    // sizePattern goes in as a pattern. The fixed "1 KB" is the bound of 1000 bytes used by the
    // test below.
    return "\u201Cobject\\.bin\u201D \\(" + sizePattern +
           "\\) is larger than the memory available for a transfer \\(1 KB\\); Quillmark copies a file whole in "
           "memory\\.";
}
// Covers a 5000-byte body stopped anywhere past the bound: 2000 bytes would read "2 KB" and the
// full body "5 KB".
const std::string someKilobytes = "[1-5](\\.[0-9])? KB";

std::string chunked(const std::string& body)
{
    std::string encoded;
    // Each piece is preceded by its size in hexadecimal: 5000 bytes become five chunks, each
    // headed "3e8". The zero-sized chunk added at the end tells the reader that the body is
    // complete.
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        const auto piece = body.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", piece.size());
        encoded += std::string(size) + "\r\n" + piece + "\r\n";
    }
    return encoded + "0\r\n\r\n";
}

TEST(HttpTransport, ABoundedBodyIsReadOnlyWhileItFitsAndWhatWasAnnounced)
{
    // Exactly as long as the bound, so the cases that read it show that the limit itself is still
    // allowed.
    const std::string fits(1000, 'f');
    const std::string large(5000, 'l');
    const std::string endless(4'000'000, 'e');
    const std::string closeDelimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // Ends without the blank line that closes the headers, so that a case can append
    // Content-Length first.
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n";
    struct Case {
        const char* what;
        std::string rawResponse;
        std::string outcome;
    };
    // In the case that outgrows its announcement the body fits the bound of 1000 but not the 10
    // bytes promised, and is still refused. The endless body is 4 MB, yet its refusal must give a
    // size in KB, which shows that reading stopped long before the end.
    for (const auto& [what, rawResponse, outcome] : std::vector<Case>{
             {"announced and fits", response("200 OK", fits), "read 1000"},
             // Refused on the header: the body that never comes is not waited for.
             {"announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 20400000000\r\n\r\n", refusalOf("20\\.4 GB")},
             {"unannounced and fits", closeDelimited + fits, "read 1000"},
             {"unannounced, grows past the bound", chunkedHead + "\r\n" + chunked(large), refusalOf(someKilobytes)},
             {"grows past what it announced", chunkedHead + "Content-Length: 10\r\n\r\n" + chunked(fits),
              refusalOf("([0-9]+ bytes|1 KB)")},
             {"an error answer is bounded too", response("404 Not Found", large), refusalOf("5 KB")},
             // A body without an end stops near the bound instead of reading on.
             {"unannounced and endless", closeDelimited + endless, refusalOf("[0-9.]+ KB")},
         }) {
        EXPECT_THAT(boundedAnswer(rawResponse, 1000), MatchesRegex(outcome)) << what;
    }
}

// The announced length is only the peer's word: memory is taken as the
// body arrives, never up front for what it claims.
TEST(HttpTransport, AnAnnouncedLengthReservesOnlyAModestBuffer)
{
    const std::string small(45, 's');
    const std::string honest(3'000'000, 'h');
    struct Case {
        const char* what;
        std::string rawResponse;
        std::size_t bodySize;
    };
    for (const auto& [what, rawResponse, bodySize] : std::vector<Case>{
             // No body follows a 304, whatever its header says.
             {"a 304 announcing 2 GB", "HTTP/1.1 304 Not Modified\r\nContent-Length: 2000000000\r\n\r\n", 0},
             {"an honest large body", response("200 OK", honest), honest.size()},
         }) {
        TinyHttpServer server(
            [&rawResponse](const TinyHttpServer::Request&, const std::atomic<bool>&) { return rawResponse; });
        HttpRequest request;
        request.url = server.url("/feed");
        const auto answer = HttpTransport::perform(request, {});
        EXPECT_EQ(answer.body.size(), bodySize) << what;
        // For the 304 the limit is 2,000,000 bytes, a thousandth of what it announces; for the
        // honest body it is that body's own 3,000,000.
        EXPECT_LE(answer.body.capacity(), std::max<std::size_t>(bodySize, 2'000'000)) << what;
        // Growing a vector usually leaves spare capacity, so equality shows that none remains. An
        // empty body is left out because a modest unused buffer is allowed there.
        if (bodySize > 0) {
            // An honest body ends in one buffer of its own size.
            EXPECT_EQ(answer.body.capacity(), bodySize) << what;
        }
    }

    // 20 GB announced, 45 bytes sent: the short body is a transport error, and
    // nothing near 20 GB was ever claimed for it.
    TinyHttpServer server([&small](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        return "HTTP/1.1 200 OK\r\nContent-Length: 20000000000\r\nConnection: close\r\n\r\n" + small;
    });
    HttpRequest request;
    request.url = server.url("/feed");
    EXPECT_THROW(HttpTransport::perform(request, {}), TransportError);
}

TEST(HttpResponse, BodyPrefixStaysValidUtf8)
{
    HttpResponse answer;
    const std::string text = "ab\xC3\xA9"; // "abé"
    answer.body.assign(text.begin(), text.end());
    EXPECT_EQ(answer.bodyPrefix(512), text);
    // Three bytes would end after 0xC3, the first half of the two-byte character, so only "ab" is
    // left.
    EXPECT_EQ(answer.bodyPrefix(3), "ab"); // a cut sequence is dropped, not half-kept
    // 0xFF can never occur in UTF-8. The prefix ends before it, and the valid letter that follows
    // is not picked up.
    answer.body = {0xFF, 0x41};
    EXPECT_EQ(answer.bodyPrefix(512), "");
}

} // namespace
} // namespace quillmark
