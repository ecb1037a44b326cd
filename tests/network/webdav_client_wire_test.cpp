/*
 * Runs the client against a small HTTP server inside the test process that plays back scripted
 * answers and keeps the raw requests, so that exact methods, targets, headers and bodies can be
 * checked. A test usually sets its answers with script(), calls the client and then reads the
 * requests back in parsed form; some tables start a separate server per case to get a clean
 * request count. The handler runs beside the test thread, so the script and its position are
 * shared under a mutex. The closing tests check URL building and a refusal without any server.
 */
#include "network/webdav_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "network/same_origin_redirect.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "support/bookmark_builder.hpp"
#include "support/error_of.hpp"
#include "support/tiny_http_server.hpp"

// What the client puts on the wire and how it takes answers that Apache
// cannot be made to give (redirects, odd status codes, long error bodies).

namespace quillmark {
namespace {

using test::errorOf;
using test::TinyHttpServer;
using testing::Optional;

// A request as it arrived, read from the server's raw head.
struct RecordedRequest {
    std::string method;
    std::string target;
    // Names in lower case, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The comparison is exact, so the name must be passed in lower case, as recorded() stores it.
    // The first match wins when a header is repeated. An absent header gives nullopt, which stays
    // distinct from a header sent with an empty value.
    std::optional<std::string> header(const std::string& lowerCaseName) const
    {
        for (const auto& [name, value] : headers) {
            if (name == lowerCaseName) {
                return value;
            }
        }
        return std::nullopt;
    }
};

// Splits the raw head by hand. The request line is read by whitespace, which leaves the HTTP
// version unread and relies on the target holding no raw space.
RecordedRequest recorded(const TinyHttpServer::Request& raw)
{
    RecordedRequest request;
    std::istringstream head(raw.head);
    std::string line;
    std::getline(head, line);
    std::istringstream requestLine(line);
    requestLine >> request.method >> request.target;
    // getline removes the line feed but leaves the carriage return, so the blank line that ends
    // the head reads as a lone "\r".
    while (std::getline(head, line) && line != "\r") {
        const auto colon = line.find(':');
        auto name = line.substr(0, colon);
        // The parameter is unsigned char because std::tolower is undefined for negative values,
        // which a plain char can hold.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto valueStart = line.find_first_not_of(' ', colon + 1);
        // The final 1 drops the carriage return. For "Depth: 1\r" the size is 9 and the value
        // starts at 7, so 9 - 7 - 1 = 1 character is kept. An empty value gives length 0.
        request.headers.emplace_back(name, line.substr(valueStart, line.size() - valueStart - 1));
    }
    request.body = raw.body;
    return request;
}

struct ScriptedResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Holds the connection without a byte until the server stops.
    bool silent = false;
};

// A silent response keeps the handler busy until the server sets the stopping flag, polled every
// 10 ms, and then yields no bytes at all. Without that flag, shutting the server down would wait
// on this loop forever.
std::string wireForm(const ScriptedResponse& response, const std::atomic<bool>& stopping)
{
    if (response.silent) {
        while (!stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\n";
    for (const auto& [name, value] : response.headers) {
        text += name + ": " + value + "\r\n";
    }
    // Content-Length is computed from the body, so scripts must not list it among their headers.
    // Closing the connection after each answer makes every request arrive on a connection of its
    // own.
    return text + "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n" +
           response.body;
}

// Every request's recorded form, in arrival order.
std::vector<RecordedRequest> requestsOf(const TinyHttpServer& server)
{
    std::vector<RecordedRequest> requests;
    for (const auto& raw : server.requests()) {
        requests.push_back(recorded(raw));
    }
    return requests;
}

// A server that gives every request the same answer.
TinyHttpServer answering(ScriptedResponse response)
{
    // The response is captured by value because the handler goes on using it after this function
    // has returned.
    return TinyHttpServer([response](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) {
        return wireForm(response, stopping);
    });
}

ConnectionBookmark davBookmark(std::string endpoint, std::string user = "ana")
{
    return test::BookmarkBuilder(StorageProtocol::webDAV).endpoint(std::move(endpoint)).user(std::move(user));
}

// Describes the folder /dav/Docs/ itself and one file in it. A listing of /Docs below the base
// /dav should therefore give one item, while a listing of another folder sees both entries as
// items.
const std::string multistatus = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">"
                                "<D:response><D:href>/dav/Docs/</D:href></D:response>"
                                "<D:response><D:href>/dav/Docs/a.txt</D:href></D:response>"
                                "</D:multistatus>";

class WebDAVClientWireTest : public testing::Test {
protected:
    // Answers every request with the next scripted response (the last one repeats).
    void script(std::vector<ScriptedResponse> responses)
    {
        // Taken because the server's handler may read the script at the same time. Restarting
        // m_next makes the new list play from its first response even if earlier requests have
        // moved the position on.
        std::lock_guard lock(m_mutex);
        m_responses = std::move(responses);
        m_next = 0;
    }

    // The default user and password are those behind the Authorization value that several tests
    // expect, so changing them here means changing those strings too.
    WebDAVClient client(const std::string& basePath = "/dav", std::string password = "s3cret",
                        std::string user = "ana") const
    {
        return WebDAVClient(davBookmark(server.url(basePath), std::move(user)), std::move(password));
    }

    // EXPECT does not end the test, so a blank request is returned when nothing arrived, which
    // keeps front() from being called on an empty vector. ASSERT cannot be used here because it
    // needs a function that returns void.
    RecordedRequest onlyRequest() const
    {
        const auto requests = requestsOf(server);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    std::mutex m_mutex;
    std::vector<ScriptedResponse> m_responses{{207, {}, multistatus}};
    std::size_t m_next = 0;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the mutex,
    // the responses and the index exist before the handler can run and outlive the server.
    TinyHttpServer server{[this](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) {
        ScriptedResponse response;
        {
            // The lock covers only the copy. Holding it through wireForm would let a silent
            // response block script() and other requests until the server stops.
            std::lock_guard lock(m_mutex);
            // With three responses the indexes run 0, 1, 2, 2, 2 and so on. The list needs at
            // least one response, because size() - 1 wraps around for an empty one.
            response = m_responses[std::min(m_next++, m_responses.size() - 1)];
        }
        return wireForm(response, stopping);
    }};
};

TEST_F(WebDAVClientWireTest, ListingSendsTheFixedPropfindWithDepthOne)
{
    const auto items = client().listDirectory("/Docs", {});
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "PROPFIND");
    // The path was given without a final slash; a listing adds it because the target is a folder.
    EXPECT_EQ(request.target, "/dav/Docs/");
    EXPECT_THAT(request.header("depth"), Optional(std::string("1")));
    EXPECT_THAT(request.header("content-type"), Optional(std::string("application/xml; charset=utf-8")));
    EXPECT_THAT(request.header("authorization"), Optional(std::string("Basic YW5hOnMzY3JldA==")));
    EXPECT_EQ(request.body, WebDAVClient::propfindBody());
    // Comparing the body with propfindBody() alone would pass whatever that function returned, so
    // the size and both ends are pinned as well. The first 39 bytes are the 38 characters of the
    // XML declaration and its line feed.
    EXPECT_EQ(request.body.size(), 214u);
    EXPECT_EQ(request.body.substr(0, 39), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    EXPECT_TRUE(request.body.ends_with("  </d:prop>\n</d:propfind>"));

    // The folder itself is left out and the base path taken off.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path(), "/Docs/a.txt");
    EXPECT_EQ(items[0].id(), "/Docs/a.txt");
}

TEST_F(WebDAVClientWireTest, EachOperationUsesItsMethodAndURLForm)
{
    struct Case {
        std::function<void(const WebDAVClient&)> operation;
        std::string method;
        std::string target;
    };
    const ByteBuffer data = {'h', 'i'};
    // Paths are raw text and are encoded exactly once, so the percent sign in "/a%20b" becomes %25
    // and the target reads a%2520b. Creating a folder adds a missing final slash, deleting keeps
    // the path's own form, and an empty path lists the base folder like "/".
    const std::vector<Case> cases = {
        {[](const auto& c) { c.download("/a b/c.txt", {}); }, "GET", "/dav/a%20b/c.txt"},
        {[](const auto& c) { c.download("/Q+1 100%.txt", {}); }, "GET", "/dav/Q%2B1%20100%25.txt"},
        {[](const auto& c) { c.download("/sp \xC3\xBC.txt", {}); }, "GET", "/dav/sp%20%C3%BC.txt"},
        {[](const auto& c) { c.download("/a%20b", {}); }, "GET", "/dav/a%2520b"},
        {[&](const auto& c) { c.upload(data, "/up/x.bin", std::nullopt, {}); }, "PUT", "/dav/up/x.bin"},
        {[](const auto& c) { c.createDirectory("/New", {}); }, "MKCOL", "/dav/New/"},
        {[](const auto& c) { c.createDirectory("/New/", {}); }, "MKCOL", "/dav/New/"},
        {[](const auto& c) { c.deletePath("/New/", {}); }, "DELETE", "/dav/New/"},
        {[](const auto& c) { c.deletePath("/x.txt", {}); }, "DELETE", "/dav/x.txt"},
        {[](const auto& c) { c.listDirectory("/", {}); }, "PROPFIND", "/dav/"},
        {[](const auto& c) { c.listDirectory("", {}); }, "PROPFIND", "/dav/"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method + " " + testCase.target);
        // A server per case keeps the request count at one. Only PROPFIND is answered with 207,
        // and the base is given as "/dav/" to show that joining it with a path leaves no double
        // slash.
        const auto local = answering({testCase.method == "PROPFIND" ? 207 : 200, {}, multistatus});
        testCase.operation(WebDAVClient(davBookmark(local.url("/dav/")), "pw"));
        const auto requests = requestsOf(local);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, testCase.method);
        EXPECT_EQ(requests[0].target, testCase.target);
    }
}

TEST_F(WebDAVClientWireTest, UploadSendsTheBytesAndAContentTypeOnlyWhenGiven)
{
    // The zero bytes and 0xFF would be cut short or changed by any step that treated the body as a
    // C string or as text.
    const ByteBuffer data = {0, 1, 2, 'x', 0xFF};
    client().upload(data, "/a.bin", std::string("application/octet-stream"), {});
    // An empty content type is treated like none: no header is sent, rather than one without a
    // value.
    client().upload(data, "/b.bin", std::string(), {});
    client().upload(data, "/c.bin", std::nullopt, {});
    client().upload({}, "/empty.bin", std::nullopt, {});
    const auto requests = requestsOf(server);
    ASSERT_EQ(requests.size(), 4u);
    // The explicit length is needed because the literal starts with a zero byte, at which the
    // constructor without a length would stop.
    EXPECT_EQ(requests[0].body, std::string("\0\1\2x\xFF", 5));
    EXPECT_THAT(requests[0].header("content-type"), Optional(std::string("application/octet-stream")));
    EXPECT_EQ(requests[1].header("content-type"), std::nullopt);
    EXPECT_EQ(requests[2].header("content-type"), std::nullopt);
    EXPECT_THAT(requests[3].header("content-length"), Optional(std::string("0")));
}

TEST_F(WebDAVClientWireTest, BasicCredentialsAreSentUntrimmedAndOnlyWhenThereAreAny)
{
    struct Case {
        std::string user;
        std::string password;
        std::optional<std::string> header;
    };
    // One non-empty part is enough for the header to be sent; it is left out only when both are
    // empty. The spaces around " ana " and inside the password have to survive, since trimming
    // would produce other credentials.
    const std::vector<Case> cases = {
        {"", "", std::nullopt},
        {"ana", "", "Basic YW5hOg=="},
        {"", "pw", "Basic OnB3"},
        {" ana ", "p w\xC3\xA4", "Basic IGFuYSA6cCB3w6Q="},
    };
    for (const auto& [user, password, header] : cases) {
        SCOPED_TRACE(user + ":" + password);
        const auto local = answering({200, {}, "ok"});
        WebDAVClient(davBookmark(local.url(), user), password).download("/f", {});
        const auto requests = requestsOf(local);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("authorization"), header);
    }
}

// Each operation with the path it is given.
const std::vector<std::pair<std::string, std::function<void(const WebDAVClient&, const std::string&)>>> everyOperation =
    {
        {"list", [](const WebDAVClient& c, const std::string& p) { c.listDirectory(p, {}); }},
        {"download", [](const WebDAVClient& c, const std::string& p) { c.download(p, {}); }},
        {"upload", [](const WebDAVClient& c, const std::string& p) { c.upload({'x'}, p, std::nullopt, {}); }},
        {"create folder", [](const WebDAVClient& c, const std::string& p) { c.createDirectory(p, {}); }},
        {"delete", [](const WebDAVClient& c, const std::string& p) { c.deletePath(p, {}); }},
};

TEST_F(WebDAVClientWireTest, DotSegmentsAreRefusedBeforeAnythingIsSent)
{
    // The server would resolve them and act outside the base folder.
    const std::vector<std::string> refused = {"/..", "/../", "/../x.txt", "..",     "/a/../../x", "/a/..",  "/./",
                                              "/.",  ".",    "/a/./b",    "//../b", "/a/../",     "/../dav"};
    // The rule looks at segments and not at where the path ends up: "/a/.." and "/a/./b" would
    // stay inside the base and are refused all the same. With 13 paths and 5 operations the loops
    // make 65 calls.
    for (const auto& path : refused) {
        for (const auto& [name, operation] : everyOperation) {
            SCOPED_TRACE(name + " " + path);
            const auto error = errorOf([&] { operation(client(), path); });
            EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
            // The message quotes the path as the caller wrote it, before slashes are added or
            // collapsed.
            EXPECT_EQ(error.errorDescription(),
                      "The path " + path + " is not allowed: \".\" and \"..\" name no item of their own.");
        }
    }
    // One check covers all 65 calls, and it has to stand before the accepted names below, which do
    // reach the server.
    EXPECT_TRUE(server.requests().empty());

    // Names that merely hold dots are names like any other.
    for (const std::string path : {"/...", "/..a", "/a..", "/.hidden", "/a/.b./c"}) {
        SCOPED_TRACE(path);
        script({{200, {}, "ok"}});
        EXPECT_NO_THROW(client().download(path, {}));
    }
    // Nothing had been sent before this loop, so five requests mean one for each accepted name.
    EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(WebDAVClientWireTest, TheBaseFolderItselfIsNeverDeleted)
{
    // Paths made only of slashes, or of nothing, all collapse to the base folder, so comparing
    // with "/" alone would let "" and "//" through.
    for (const std::string path : {"/", "", "//", "///"}) {
        SCOPED_TRACE(path);
        const auto error = errorOf([&] { client().deletePath(path, {}); });
        EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
        EXPECT_EQ(error.errorDescription(), "The root of a WebDAV connection cannot be deleted.");
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebDAVClientWireTest, ListedEntriesOutsideTheBaseAreLeftOut)
{
    const auto response = [](const std::string& href) {
        return "<D:response><D:href>" + href + "</D:href></D:response>";
    };
    std::string body = "<D:multistatus xmlns:D=\"DAV:\">";
    // Entries are judged after their dot segments are resolved and double slashes collapsed:
    // "/dav/Docs/../../y" becomes "/y" and falls outside, while "/dav//Docs//c/" becomes
    // "/Docs/c/". The name "/davx/z" starts with the same letters as the base but is no child of
    // it, so the comparison has to stop at a segment boundary. The base folder itself is no item
    // either.
    for (const std::string& href : std::vector<std::string>{
             "/dav/Docs/", "/dav/Docs/a.txt", "/dav/Docs/./b.txt", "/dav//Docs//c/",
             "/dav/Docs/../Docs/d.txt", // inside, once its dot segments are resolved
             "/other/x.txt", "/dav/../etc/passwd", "/dav/Docs/../../y", "/davx/z", "/dav", "/dav/", "/", "/..",
             server.url("/elsewhere/w"), // outside, as an absolute URL
         }) {
        body += response(href);
    }
    body += "</D:multistatus>";
    script({{207, {}, body}});

    std::vector<std::string> paths;
    for (const auto& item : client().listDirectory("/Docs/", {})) {
        paths.push_back(item.path());
        EXPECT_EQ(item.id(), item.path());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/Docs/a.txt", "/Docs/b.txt", "/Docs/c/", "/Docs/d.txt"}));

    // Without a base path every path on the server is inside.
    script({{207, {}, body}});
    paths.clear();
    // Of the same 14 entries 11 remain. The listed folder is left out, and so are "/" and "/..",
    // which both resolve to the root. "/dav" and "/dav/" both stay, so entries differing only in
    // the final slash are not merged.
    for (const auto& item : client("/").listDirectory("/dav/Docs/", {})) {
        paths.push_back(item.path());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/dav/Docs/a.txt", "/dav/Docs/b.txt", "/dav/Docs/c/", "/dav/Docs/d.txt",
                                               "/other/x.txt", "/etc/passwd", "/y", "/davx/z", "/dav", "/dav/",
                                               "/elsewhere/w"}));
}

TEST_F(WebDAVClientWireTest, TheListedFolderIsRecognisedInAnyFormOfItsPath)
{
    struct Case {
        std::string requested;
        std::string ownHref;
        std::string childPath;
    };
    // Servers may spell the folder's own entry differently from the request, for example without
    // the slash, with %63 for the letter c, or as an absolute URL. Both sides have to be
    // normalised before they are compared, or the folder would be listed as its own child.
    const std::vector<Case> cases = {
        {"/Docs/", "/dav/Docs", "/Docs/x"},
        {"/Docs/", "/dav//Docs/", "/Docs/x"},
        {"/Docs/", "/dav/./Docs/", "/Docs/x"},
        {"/Docs/", "/dav/Docs/./", "/Docs/x"},
        {"/Docs/", "/dav/x/../Docs/", "/Docs/x"},
        {"/Docs/", "/dav/Do%63s/", "/Docs/x"},
        {"/Docs/", server.url("/dav//Docs"), "/Docs/x"},
        {"/a//b/", "/dav/a/b/", "/a/b/x"},
        {"/a//b", "/dav/a/b", "/a/b/x"},
        {"/", "/dav//", "/x"},
        {"/", "/dav/.", "/x"},
    };
    for (const auto& [requested, ownHref, childPath] : cases) {
        SCOPED_TRACE(requested + " answered with " + ownHref);
        // The folder's own entry comes first and a single child named x follows, so a second item
        // in the result would mean that the folder was not recognised.
        script({{207,
                 {},
                 "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" + ownHref +
                     "</D:href></D:response><D:response><D:href>/dav" + childPath +
                     "</D:href></D:response></D:multistatus>"}});
        const auto items = client().listDirectory(requested, {});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].path(), childPath);
        EXPECT_EQ(items[0].name(), "x");
    }
}

TEST_F(WebDAVClientWireTest, AcceptedStatusCodesPerOperation)
{
    struct Case {
        std::function<void(const WebDAVClient&)> operation;
        int status;
        bool accepted;
    };
    const auto list = [](const WebDAVClient& c) { c.listDirectory("/", {}); };
    const auto get = [](const WebDAVClient& c) { c.download("/f", {}); };
    const auto put = [](const WebDAVClient& c) { c.upload({}, "/f", std::nullopt, {}); };
    const auto mkcol = [](const WebDAVClient& c) { c.createDirectory("/d", {}); };
    const auto remove = [](const WebDAVClient& c) { c.deletePath("/f", {}); };
    // Success differs by operation. Downloads take the tried codes up to 299, while the others are
    // narrower: a listing refuses 201, folder creation refuses 202 and deletion refuses 201. The
    // 300 case carries no Location, so there is nothing to follow and it ends as an error.
    const std::vector<Case> cases = {
        {list, 200, true},    {list, 207, true},    {list, 201, false},  {list, 404, false},  {get, 200, true},
        {get, 206, true},     {get, 299, true},     {get, 300, false},   {put, 201, true},    {put, 204, true},
        {put, 409, false},    {mkcol, 201, true},   {mkcol, 200, true},  {mkcol, 204, true},  {mkcol, 202, false},
        {mkcol, 405, false},  {remove, 204, true},  {remove, 202, true}, {remove, 200, true}, {remove, 201, false},
        {remove, 423, false}, {remove, 500, false},
    };
    for (const auto& [operation, status, accepted] : cases) {
        SCOPED_TRACE(status);
        // A listing parses the body of an accepted answer, so 200 and 207 carry a valid
        // multistatus. For the refused codes the body text has to come back in the error message.
        script({{status, {}, status == 200 || status == 207 ? multistatus : "refused"}});
        if (accepted) {
            EXPECT_NO_THROW(operation(client()));
        } else {
            const auto error = errorOf([&] { operation(client()); });
            EXPECT_EQ(error.kind(), StorageClientError::Kind::httpError);
            EXPECT_EQ(error.statusCode(), status);
            EXPECT_EQ(error.errorDescription(), "HTTP " + std::to_string(status) + ": refused");
        }
    }
}

TEST_F(WebDAVClientWireTest, ErrorMessagesHoldAtMost512BytesOfUTF8)
{
    const std::string ascii(600, 'x');
    const std::string cutCharacter = std::string(511, 'y') + "\xC3\xBC" + "tail";
    // The cut is made at byte 512 and the result must still be valid UTF-8. In cutCharacter the
    // two-byte character takes bytes 512 and 513, so the cut splits it and the whole message is
    // dropped, not just the broken end. With 510 letters in front the same character ends exactly
    // at 512 and is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {ascii, ascii.substr(0, 512)},
        {"", ""},
        {"bad \xFF byte", ""},
        {cutCharacter, ""},
        {std::string(510, 'z') + "\xC3\xBC", std::string(510, 'z') + "\xC3\xBC"},
    };
    for (const auto& [body, message] : cases) {
        script({{500, {}, body}});
        const auto error = errorOf([&] { client().download("/f", {}); });
        EXPECT_EQ(error.payload(), message);
        // The payload stays empty when there is no usable text; the fallback wording appears only
        // in the description.
        EXPECT_EQ(error.errorDescription(), "HTTP 500: " + (message.empty() ? "Request failed" : message));
    }
}

TEST_F(WebDAVClientWireTest, ListingBodiesThatAreNoMultistatusFailToParse)
{
    // An empty body has a message of its own, even though the status says success.
    script({{207, {}, ""}});
    EXPECT_EQ(errorOf([&] { client().listDirectory("/", {}); }).errorDescription(),
              "Response parse error: Empty WebDAV PROPFIND XML response");
    // A login page sent with 200 passes the status check, so only the parser can tell that it is
    // not a listing.
    script({{200, {}, "<html><body>Login</body>"}});
    EXPECT_EQ(errorOf([&] { client().listDirectory("/", {}); }).kind(), StorageClientError::Kind::parseError);
}

TEST_F(WebDAVClientWireTest, RedirectsOnTheSameOriginAreFollowedWithTheirMethodAndBody)
{
    // The first Location is a bare path and the second an absolute URL on the same server. The
    // script moves on by one response per hop, so three requests use it up.
    script({{301, {{"Location", "/dav/Moved%20Docs/"}}, ""},
            {307, {{"Location", server.url("/dav/Final/")}}, ""},
            {207,
             {},
             "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/Final/</D:href></D:response>"
             "<D:response><D:href>/dav/Final/x</D:href></D:response></D:multistatus>"}});
    const auto items = client().listDirectory("/Docs/", {});
    const auto requests = requestsOf(server);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target, "/dav/Moved%20Docs/");
    EXPECT_EQ(requests[2].target, "/dav/Final/");
    for (const auto& request : requests) {
        // The method and the body stay the same even after the 301, and the credentials are sent
        // again because the origin has not changed.
        EXPECT_EQ(request.method, "PROPFIND");
        EXPECT_EQ(request.body, WebDAVClient::propfindBody());
        EXPECT_THAT(request.header("authorization"), Optional(std::string("Basic YW5hOnMzY3JldA==")));
    }
    // The folder the answer came from is the one left out.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path(), "/Final/x");
}

TEST_F(WebDAVClientWireTest, SeeOtherTurnsTheRequestIntoAGet)
{
    // The relative Location replaces the last segment of the uploaded file's path, so
    // "result?id=7" seen from /dav/up/f.txt leads to /dav/up/result?id=7. The query string is
    // kept.
    script({{303, {{"Location", "result?id=7"}}, ""}, {200, {}, "done"}});
    client().upload({'a'}, "/up/f.txt", std::string("text/plain"), {});
    const auto requests = requestsOf(server);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/dav/up/result?id=7");
    EXPECT_EQ(requests[1].body, "");
    // The content type described the upload's body and has to go together with it.
    EXPECT_EQ(requests[1].header("content-type"), std::nullopt);
}

TEST_F(WebDAVClientWireTest, RedirectsElsewhereAreNeverFollowed)
{
    // This server would answer 200 and record the request, so following a redirect to it would
    // show both as a missing error and in its request list.
    const auto other = answering({200, {}, "stolen"});
    const auto otherPort = std::to_string(other.port());
    // Scheme, host name, port and user information all have to match. The name localhost counts as
    // another host although it usually means the same machine, because hosts are compared by name
    // and not by address.
    const std::vector<std::string> locations = {
        other.url("/dav/f"),                                                // another port
        "http://localhost:" + std::to_string(server.port()) + "/dav/f",     // another host name
        "https://127.0.0.1:" + std::to_string(server.port()) + "/dav/f",    // another scheme
        "//127.0.0.1:" + otherPort + "/dav/f",                              // scheme-relative, another port
        "http://eve@127.0.0.1:" + std::to_string(server.port()) + "/dav/f", // other credentials
        "/dav/with space",                                                  // not a URL
        "",
    };
    for (const auto& location : locations) {
        SCOPED_TRACE(location);
        // A redirect that is not followed is handed back as an ordinary HTTP error with its own
        // status and body.
        script({{302, {{"Location", location}}, "moved"}});
        const auto error = errorOf([&] { client().download("/f", {}); });
        EXPECT_EQ(error.statusCode(), 302);
        EXPECT_EQ(error.errorDescription(), "HTTP 302: moved");
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(WebDAVClientWireTest, RedirectLoopsEndAfterABoundedCount)
{
    // The only scripted response repeats and points back at the requested file, so the loop would
    // never end by itself.
    script({{302, {{"Location", "/dav/f"}}, "again"}});
    const auto error = errorOf([&] { client().download("/f", {}); });
    EXPECT_EQ(error.statusCode(), 302);
    // The first request is not a redirect, hence the 1 added to the limit. The last 302 becomes
    // the error.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(1 + SameOriginRedirect::maximumCount));
}

TEST_F(WebDAVClientWireTest, StoppingEndsARequestInFlightAsCancelled)
{
    // The last value makes the response silent: the request is received but no answer comes, so
    // the download can end only by being stopped or by timing out.
    script({{200, {}, "", true}});
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] { client().download("/slow", stop.get_token()); });
    // Waits until the request has arrived. Stopping earlier could cancel the download before it
    // was sent, which would test a different path.
    while (server.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.request_stop();
    // get() rethrows what the download threw on its own thread.
    EXPECT_THROW(pending.get(), OperationCancelled);
    // The limit shows that the stop itself ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::seconds(2));
}

TEST_F(WebDAVClientWireTest, AnEndpointWithUpperCaseSchemeKeepsPlainHTTP)
{
    const auto endpoint = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/dav";
    script({{200, {}, "plain"}});
    const auto data = WebDAVClient(davBookmark(endpoint), "pw").download("/f", {});
    EXPECT_EQ(std::string(data.begin(), data.end()), "plain");
}

TEST(WebDAVClient, ResolveURLJoinsTheBasePathAndEncodesOnce)
{
    struct Case {
        std::string endpoint;
        std::string path;
        bool isDirectory;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"https://dav.example.com", "/", true, "https://dav.example.com/"},
        {"https://dav.example.com///", "/", true, "https://dav.example.com/"},
        {"https://dav.example.com", "/", false, "https://dav.example.com/"},
        {"  dav.example.com/remote/ \n", "/a.txt", false, "https://dav.example.com/remote/a.txt"},
        {"HTTPS://dav.example.com:8443/x", "/Docs", true, "https://dav.example.com:8443/x/Docs/"},
        {"Http://dav.example.com", "/a", false, "http://dav.example.com/a"},
        {"https://h/dav%20root/", "/a b/c+d%e.txt", false, "https://h/dav%20root/a%20b/c%2Bd%25e.txt"},
        {"https://h/dav", "//Docs//", true, "https://h/dav/Docs/"},
        {"https://h/dav", "/sp \xC3\xBC", false, "https://h/dav/sp%20%C3%BC"},
        {"https://h/dav?token=1", "/a", false, "https://h/dav/a?token=1"},
        {"https://h/caf\xC3\xA9", "/a", false, ""},
        {"ftp://h/dav", "/a", false, ""},
        {"", "/a", false, ""},
        {"https://", "/a", false, ""},
        {"https://h:99999/", "/a", false, ""},
        // A base path the server would resolve elsewhere.
        {"https://h/dav/../other", "/a", false, ""},
        {"https://h/./dav", "/a", false, ""},
    };
    for (const auto& [endpoint, path, isDirectory, url] : cases) {
        SCOPED_TRACE(endpoint + " " + path);
        // The constructor accepts the malformed endpoints too; they are reported only when a URL
        // is resolved.
        const WebDAVClient client(davBookmark(endpoint), "");
        if (url.empty()) {
            const auto error = errorOf([&] { client.resolveURL(path, isDirectory); });
            EXPECT_EQ(error.kind(), StorageClientError::Kind::invalidURL);
            // Even the empty and the ftp endpoint give a payload starting with "https:", because
            // the scheme is added before the check.
            EXPECT_THAT(error.payload(), testing::StartsWith("https:"));
        } else {
            EXPECT_EQ(client.resolveURL(path, isDirectory).string(), url);
        }
    }
    // The error names the endpoint as normalised.
    EXPECT_EQ(errorOf([] { WebDAVClient(davBookmark(" ftp://h/dav/ "), "").download("/a", {}); }).errorDescription(),
              "Invalid endpoint URL: https://ftp://h/dav");
}

TEST(WebDAVClient, PresignedLinksAreRefusedWithoutTouchingTheNetwork)
{
    // The endpoint and the path are both well formed, so the refusal can come only from the
    // operation itself.
    const WebDAVClient client(davBookmark("http://127.0.0.1:9"), "pw");
    const auto error = errorOf([&] { client.generatePresignedURL("/a.txt", 3600, {}); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
    EXPECT_EQ(error.errorDescription(),
              "Presigned URLs are supported for S3-compatible protocols (S3/R2/B2/Spaces/MinIO/Wasabi).");
}

} // namespace
} // namespace quillmark
