#include "network/s3_client.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "support/bookmark_builder.hpp"
#include "support/signer_secret.hpp"
#include "support/error_of.hpp"
#include "support/tiny_http_server.hpp"

namespace quillmark {
namespace {

using test::TinyHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

ConnectionBookmark s3Bookmark(std::string endpoint, std::string bucket, bool usePathStyle = true)
{
    return test::BookmarkBuilder(StorageProtocol::awsS3)
        .name("store")
        .endpoint(std::move(endpoint))
        .bucket(std::move(bucket))
        .usePathStyle(usePathStyle)
        .user("AKID");
}

S3Client clientFor(std::string endpoint, std::string bucket, bool usePathStyle = true)
{
    return S3Client(s3Bookmark(std::move(endpoint), std::move(bucket), usePathStyle), "secret");
}

// A bookmark's endpoint, bucket and style, one key, and the URL they give.
struct Addressing {
    const char* endpoint;
    const char* bucket;
    bool usePathStyle;
    const char* key;
    const char* url;
};

TEST(S3Client, ObjectURLs)
{
    const Addressing cases[] = {
        // Spaces around, no scheme: https, the port kept, the key encoded once.
        {"  h.example:9000 \n", "b", true, "a b.txt", "https://h.example:9000/b/a%20b.txt"},
        {"  h.example:9000 \n", "b", false, "a b.txt", "https://b.h.example:9000/a%20b.txt"},
        // A host that already names the bucket is not prefixed again.
        {"https://b.h.example", "b", false, "k", "https://b.h.example/k"},
        // The scheme test ignores case; plain HTTP stays plain.
        {"HTTP://h.example", "b", true, "k", "http://h.example/b/k"},
        {"Https://h.example", "b", true, "k", "https://h.example/b/k"},
        // An endpoint's own path (a gateway serving S3 below it) leads every
        // request, in both styles, decoded and encoded once like the key.
        {"https://gw.example/s3", "b", true, "k", "https://gw.example/s3/b/k"},
        {"https://gw.example/s3/", "b", false, "k", "https://b.gw.example/s3/k"},
        {"https://gw.example//a/s3//", "b", true, "", "https://gw.example/a/s3/b"},
        {"https://gw.example/s3", "b", false, "", "https://b.gw.example/s3/"},
        {"https://gw.example/s3", "", true, "b/k", "https://gw.example/s3/b/k"},
        {"https://gw.example/s%203/a%7Eb", "b", true, "k", "https://gw.example/s%203/a~b/b/k"},
        {"https://gw.example/s3?x-id=1#top", "b", true, "k", "https://gw.example/s3/b/k?x-id=1"},
        // A dotted bucket in front of the host would need a certificate that
        // no wildcard gives: over https it goes in the path.
        {"https://h.example", "my.dotted.bucket", false, "k", "https://h.example/my.dotted.bucket/k"},
        {"https://h.example/s3", "my.dotted.bucket", false, "k", "https://h.example/s3/my.dotted.bucket/k"},
        {"http://h.example", "my.dotted.bucket", false, "k", "http://my.dotted.bucket.h.example/k"},
        {"https://my.dotted.bucket.h.example", "my.dotted.bucket", false, "k", "https://my.dotted.bucket.h.example/k"},
        {"https://h.example", "plain-label", false, "k", "https://plain-label.h.example/k"},
        // Host names are case-insensitive: lower-cased once, the path kept.
        {"https://GW.Example.COM:9000/S3", "b", true, "K", "https://gw.example.com:9000/S3/b/K"},
        {"https://GW.Example.COM/S3", "b", false, "K", "https://b.gw.example.com/S3/K"},
        {"HTTPS://B.H.Example", "b", false, "k", "https://b.h.example/k"},
        {"https://MY.Dotted.Bucket.h.example", "my.dotted.bucket", false, "k", "https://my.dotted.bucket.h.example/k"},
        // A bucket of only spaces counts as none: path style without a bucket.
        {"https://h.example", "   ", false, "k", "https://h.example/k"},
        {"https://h.example", " b ", true, "", "https://h.example/b"},
        {"https://h.example", "", true, "", "https://h.example/"},
        {"https://h.example", "b", false, "", "https://b.h.example/"},
        // Every byte outside the unreserved set is escaped; "/" separates.
        {"https://h.example", "b", true, "dir/+ ~*%é.txt", "https://h.example/b/dir/%2B%20~%2A%25%C3%A9.txt"},
        // An empty segment goes as "%2F" so that no router skips it.
        {"https://h.example", "b", true, "x//y.txt", "https://h.example/b/x/%2Fy.txt"},
        // A key may itself begin with "/".
        {"https://h.example", "b", true, "/lead", "https://h.example/b/%2Flead"},
        {"https://h.example", "b", false, "/lead", "https://b.h.example/%2Flead"},
        {"https://h.example", "b", false, "//lead", "https://b.h.example/%2F/lead"},
    };
    for (const auto& c : cases) {
        const auto client = clientFor(c.endpoint, c.bucket, c.usePathStyle);
        EXPECT_EQ(client.bucketURL(c.key).string(), c.url) << c.endpoint << " " << c.bucket << " " << c.key;
    }
}

TEST(S3Client, QueryItemsAreSentInTheirOrder)
{
    const auto client = clientFor("https://h.example?x-id=1", "b");
    EXPECT_EQ(client.bucketURL("", {{"list-type", "2"}, {"delimiter", "/"}, {"prefix", "photos/"}}).string(),
              "https://h.example/b?list-type=2&delimiter=%2F&prefix=photos%2F");
    // With no items, the endpoint's own query stays.
    EXPECT_EQ(client.bucketURL("k").string(), "https://h.example/b/k?x-id=1");
}

TEST(S3Client, EndpointsThatCannotBeUsed)
{
    struct Case {
        const char* endpoint;
        const char* bucket;
        bool usePathStyle;
    };
    const Case cases[] = {
        {"", "b", true},
        {"ftp://h.example", "b", true},
        {"https://", "b", true},
        {"https://h example", "b", true},
        {"https://h.example:99999", "b", true},
        // Credentials in the URL would travel beside the signature.
        {"https://user:pass@h.example", "b", true},
        // Only DNS labels may be put in front of the host.
        {"https://h.example", "My_Bucket", false},
        {"https://h.example", "evil.example/x", false},
        {"https://h.example", "evil.example#", false},
        {"https://h.example", "user@evil.example", false},
        {"https://h.example", "a..b", false},
        {"https://h.example", "-a", false},
        {"https://h.example", "a b", false},
    };
    for (const auto& c : cases) {
        const auto client = clientFor(c.endpoint, c.bucket, c.usePathStyle);
        const auto error = test::errorOf([&] { client.bucketURL("k"); });
        EXPECT_EQ(error.kind(), StorageClientError::Kind::invalidURL) << c.endpoint << " " << c.bucket;
        EXPECT_THAT(error.errorDescription(), StartsWith("Invalid endpoint URL: "));
    }
    const auto error = test::errorOf([] { clientFor("ftp://h", "b").endpointBaseURL(); });
    EXPECT_EQ(error.errorDescription(), "Invalid endpoint URL: https://ftp://h");
}

TEST(S3Client, EndpointBaseKeepsPathAndQuery)
{
    EXPECT_EQ(clientFor(" https://h.example/base?a=1 ", "").endpointBaseURL().string(), "https://h.example/base?a=1");
    EXPECT_EQ(clientFor("H.Example:9000/Base", "").endpointBaseURL().string(), "https://h.example:9000/Base");
    EXPECT_EQ(clientFor("http://[FE80::1]:9000", "").endpointBaseURL().string(), "http://[fe80::1]:9000");
}

// Links for 2024-05-06T07:08:09Z, one hour, key "AKID" / "secret" in us-east-1,
// as botocore 1.29 (Debian's python3-boto3) signs the same URLs: its client
// for the path-style ones, its S3SigV4QueryAuth for the others.
TEST(S3Client, PresignedLinksAreThoseOfTheReferenceClient)
{
    const std::string query = "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKID%2F20240506%2Fus-east-1%2Fs3%2F"
                              "aws4_request&X-Amz-Date=20240506T070809Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&"
                              "X-Amz-Signature=";
    // Each object URL with the signature of its link.
    const std::pair<Addressing, const char*> cases[] = {
        {{"https://gw.example.com/s3", "b", true, "a b.txt", "https://gw.example.com/s3/b/a%20b.txt"},
         "c1df3beb55308d014ff8a24ec1fb980a167414e3d537b76b2d5fcba2628849cc"},
        {{"https://gw.example.com/s3/", "b", false, "a b.txt", "https://b.gw.example.com/s3/a%20b.txt"},
         "b2ee1d6c814b00805bf95df39a512829a9cf74ca5cc6d9758ba8a792c7e9bd23"},
        {{"https://gw.example.com", "my.dotted.bucket", false, "k", "https://gw.example.com/my.dotted.bucket/k"},
         "5ca65f34bc6d143b6d2c0645556b29f4ac559b4d9bff8910f90a8d6fd9eaf3ba"},
        {{"http://gw.example.com", "my.dotted.bucket", false, "k", "http://my.dotted.bucket.gw.example.com/k"},
         "27a89a6fb235a8e36efb98de1524e1f8be0b65727158639a355641e56aaa456a"},
        // botocore signs the host in lower case too (and keeps the capitals in
        // its link's text); a browser asks for the lower-case host.
        {{"https://GW.Example.COM:9000/s3", "b", true, "k", "https://gw.example.com:9000/s3/b/k"},
         "4e85a08b3ffaf513ab525e0131c6bb3573fb04ac65d1e6c42ee227bdd81684c8"},
    };
    const S3Signer signer("AKID", "secret", "us-east-1", "s3");
    const auto date =
        S3Signer::Clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 5 / 6) + std::chrono::hours(7) +
                                    std::chrono::minutes(8) + std::chrono::seconds(9));
    for (const auto& [c, signature] : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + c.bucket);
        const auto link =
            signer.presignedURL("GET", clientFor(c.endpoint, c.bucket, c.usePathStyle).bucketURL(c.key), 3600, date);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->string(), c.url + query + signature);
    }
}

TEST(S3Client, NormalizedPrefix)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/", ""},
        {"", ""},
        {"/photos", "photos/"},
        {"/photos/", "photos/"},
        {"/photos/2024", "photos/2024/"},
        {"photos", "photos/"},
        // Only the leading "/" goes: "a//" is the folder below an empty segment.
        {"/a//", "a//"},
        {"//", "/"},
        {"//a/b//", "/a/b//"},
        {"/ spaced /", " spaced /"},
    };
    for (const auto& [path, prefix] : cases) {
        EXPECT_EQ(S3Client::normalizedPrefix(path), prefix) << path;
    }
}

TEST(S3Client, RegionAndCredentials)
{
    const std::pair<StorageProtocol, const char*> defaults[] = {
        {StorageProtocol::cloudflareR2, "auto"},
        {StorageProtocol::awsS3, "us-east-1"},
        {StorageProtocol::backblazeB2, "us-west-004"},
        {StorageProtocol::digitalOceanSpaces, "nyc3"},
        {StorageProtocol::minIO, "us-east-1"},
        {StorageProtocol::wasabi, "us-east-1"},
        {StorageProtocol::webDAV, "auto"},
    };
    for (const auto& [kind, region] : defaults) {
        auto bookmark = s3Bookmark("h", "b");
        bookmark.storageProtocol = kind;
        const S3Client client(bookmark, "the-secret");
        EXPECT_EQ(client.signer().region(), region) << kind.rawValue();
        EXPECT_EQ(client.signer().accessKeyID(), "AKID");
        EXPECT_TRUE(test::signsWithSecret(client.signer(), "the-secret"));
        EXPECT_EQ(client.signer().service(), "s3");
        EXPECT_EQ(client.signer().sessionToken(), std::nullopt);
    }
    auto bookmark = s3Bookmark("h", "b");
    bookmark.region = " eu-west-3 "; // used as stored
    EXPECT_EQ(S3Client(bookmark, "").signer().region(), " eu-west-3 ");
}

TEST(S3Client, ValidateHTTP)
{
    const auto response = [](long status, std::string body) {
        HttpResponse r;
        r.statusCode = status;
        r.body.assign(body.begin(), body.end());
        return r;
    };
    EXPECT_NO_THROW(S3Client::validateHTTP(response(200, "")));
    EXPECT_NO_THROW(S3Client::validateHTTP(response(204, "")));
    EXPECT_NO_THROW(S3Client::validateHTTP(response(299, "")));

    const std::string xml = "<Error><Code>AccessDenied</Code></Error>" + std::string(2000, ' ');
    auto error = test::errorOf([&] { S3Client::validateHTTP(response(403, xml)); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::httpError);
    EXPECT_EQ(error.statusCode(), 403);
    EXPECT_EQ(error.payload(), "AccessDenied"); // the code, not the markup

    // No status is special: a 404 and a redirect are errors like any other.
    for (const long status : {301L, 404L, 500L, 100L}) {
        error = test::errorOf([&] { S3Client::validateHTTP(response(status, "")); });
        EXPECT_EQ(error.errorDescription(), "HTTP " + std::to_string(status) + ": Request failed");
    }
    // A body cut inside a character keeps only whole characters.
    error = test::errorOf([&] { S3Client::validateHTTP(response(500, std::string(511, 'a') + "é")); });
    EXPECT_EQ(error.payload(), std::string(511, 'a'));
    error = test::errorOf([&] { S3Client::validateHTTP(response(500, "\xff\xfe")); });
    EXPECT_EQ(error.payload(), "");

    EXPECT_EQ(test::errorOf([&] { S3Client::validateHTTP(response(0, "")); }).kind(),
              StorageClientError::Kind::invalidResponse);
}

TEST(S3Client, PresignedLinksAreMadeWithoutAsking)
{
    const auto client = clientFor("http://127.0.0.1:9", "b");
    const auto link = client.generatePresignedURL("/report.pdf", 0, {});
    EXPECT_THAT(link, StartsWith("http://127.0.0.1:9/b/report.pdf?X-Amz-Algorithm=AWS4-HMAC-SHA256&"));
    EXPECT_THAT(link, HasSubstr("&X-Amz-Expires=1&"));
    EXPECT_THAT(link, HasSubstr("&X-Amz-SignedHeaders=host&X-Amz-Signature="));
    EXPECT_THAT(client.generatePresignedURL("/report.pdf", 30 * 86400, {}), HasSubstr("&X-Amz-Expires=604800&"));
    EXPECT_THAT(client.generatePresignedURL("/report.pdf", 3600, {}), HasSubstr("&X-Amz-Expires=3600&"));
    EXPECT_THAT(client.generatePresignedURL("/x//a b.pdf", 60, {}), StartsWith("http://127.0.0.1:9/b/x/%2Fa%20b.pdf?"));
}

// One answer of the plain HTTP server below.
struct Answer {
    int status = 200;
    std::string body;
};

std::string wireResponse(const Answer& answer)
{
    return "HTTP/1.1 " + std::to_string(answer.status) +
           " Status\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
           answer.body;
}

// A request as the server read it: the request line's target and headers.
struct SeenRequest {
    std::string method;
    std::string target;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case

    std::string header(std::string_view lowerCaseName) const
    {
        for (const auto& [name, value] : headers) {
            if (name == lowerCaseName) {
                return value;
            }
        }
        return {};
    }
};

std::vector<SeenRequest> seenRequests(const TinyHttpServer& server)
{
    std::vector<SeenRequest> seen;
    for (const auto& request : server.requests()) {
        SeenRequest parsed;
        parsed.body = request.body;
        std::size_t lineStart = 0;
        while (lineStart < request.head.size()) {
            const auto lineEnd = request.head.find("\r\n", lineStart);
            const auto line = request.head.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd == std::string::npos ? request.head.size() : lineEnd + 2;
            if (parsed.method.empty()) {
                const auto space = line.find(' ');
                parsed.method = line.substr(0, space);
                parsed.target = line.substr(space + 1, line.rfind(' ') - space - 1);
            } else if (const auto colon = line.find(':'); colon != std::string::npos) {
                auto name = line.substr(0, colon);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                const auto value = line.find_first_not_of(' ', colon + 1);
                parsed.headers.emplace_back(name, value == std::string::npos ? "" : line.substr(value));
            }
        }
        seen.push_back(std::move(parsed));
    }
    return seen;
}

// Requests the client sends, as a plain HTTP server sees them.
class S3ClientWireTest : public ::testing::Test {
private:
    std::mutex m_mutex;
    std::vector<Answer> m_script;
    std::size_t m_next = 0;

protected:
    // The answers, in order; then 200 with no body.
    void play(std::vector<Answer> answers)
    {
        std::lock_guard lock(m_mutex);
        m_script = std::move(answers);
        m_next = 0;
    }

    S3Client client(const std::string& bucket = "b") const
    {
        return S3Client(s3Bookmark(server.url(""), bucket), "secret");
    }

    std::vector<SeenRequest> requests() const { return seenRequests(server); }

    // Declared last: its threads stop before the script goes away.
    TinyHttpServer server{[this](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        std::lock_guard lock(m_mutex);
        return wireResponse(m_next < m_script.size() ? m_script[m_next++] : Answer{});
    }};
};

std::string page(bool truncated, const std::string& token, const std::string& key)
{
    return "<ListBucketResult><IsTruncated>" + std::string(truncated ? "true" : "false") +
           "</IsTruncated><NextContinuationToken>" + token + "</NextContinuationToken><Contents><Key>" + key +
           "</Key><Size>1</Size></Contents></ListBucketResult>";
}

TEST_F(S3ClientWireTest, UploadsSignOnlyTheHeadersTheySend)
{
    const ByteBuffer data{'h', 'i'};
    client().upload(data, "/a.txt", std::nullopt, {});
    client().upload(data, "/b.txt", std::string(), {});
    client().upload(data, "/c.txt", std::string("text/plain"), {});
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].method, "PUT");
        EXPECT_EQ(seen[i].header("content-type"), "");
        EXPECT_THAT(seen[i].header("authorization"), HasSubstr("SignedHeaders=host;x-amz-content-sha256;x-amz-date,"));
        EXPECT_EQ(seen[i].body, "hi");
        EXPECT_EQ(seen[i].header("expect"), "");
    }
    EXPECT_EQ(seen[0].target, "/b/a.txt");
    EXPECT_EQ(seen[2].header("content-type"), "text/plain");
    EXPECT_THAT(seen[2].header("authorization"),
                HasSubstr("SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date,"));
    EXPECT_EQ(seen[2].header("x-amz-content-sha256"),
              "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4");
    EXPECT_EQ(seen[2].header("host"), server.url("").substr(7));
}

TEST_F(S3ClientWireTest, FoldersAreEmptyMarkerObjects)
{
    client().createDirectory("/photos/new", {});
    client().createDirectory("/photos/new/", {});
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.target, "/b/photos/new/");
        EXPECT_EQ(request.header("content-type"), "application/x-directory");
        EXPECT_EQ(request.header("content-length"), "0");
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(request.header("x-amz-content-sha256"),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
}

TEST_F(S3ClientWireTest, DownloadAndDeleteAddressOneKey)
{
    play({{200, "content"}, {204, ""}});
    EXPECT_EQ(client().download("/dir/a b.txt", {}), (ByteBuffer{'c', 'o', 'n', 't', 'e', 'n', 't'}));
    client().deletePath("/dir/", {});
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/b/dir/a%20b.txt");
    EXPECT_EQ(seen[1].method, "DELETE");
    EXPECT_EQ(seen[1].target, "/b/dir/");
}

TEST_F(S3ClientWireTest, AKeyMayBeginWithASlash)
{
    client().download("//lead.txt", {});
    client().deletePath("//lead.txt", {});
    client().createDirectory("//", {});
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/b/%2Flead.txt");
    EXPECT_EQ(seen[1].target, "/b/%2Flead.txt");
    EXPECT_EQ(seen[2].target, "/b/%2F");
}

TEST_F(S3ClientWireTest, PathsThatNameNoObjectAreRefusedUnsent)
{
    const ByteBuffer data{'x'};
    const auto withBucket = client();
    const auto withoutBucket = client("");
    std::vector<std::function<void()>> operations = {
        [&] { withBucket.download("/", {}); },
        [&] { withBucket.deletePath("/", {}); },
        [&] { withBucket.upload(data, "/", std::nullopt, {}); },
        [&] { withBucket.createDirectory("/", {}); },
        [&] { withBucket.generatePresignedURL("/", 60, {}); },
        // Without a bucket in the bookmark, "/name" is a bucket.
        [&] { withoutBucket.upload(data, "/file.txt", std::nullopt, {}); },
        [&] { withoutBucket.createDirectory("/newbucket/", {}); },
        [&] { withoutBucket.deletePath("/test-bucket/", {}); },
        [&] { withoutBucket.download("/test-bucket", {}); },
        [&] { withoutBucket.generatePresignedURL("//x", 60, {}); },
    };
    operations.push_back([&] { withoutBucket.listDirectory("//x/", {}); });
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(test::errorOf(operations[i]).kind(), StorageClientError::Kind::unsupportedOperation) << i;
    }
    EXPECT_THAT(requests(), IsEmpty());
}

TEST_F(S3ClientWireTest, ListingQueries)
{
    play({{200, page(false, "", "photos/a.jpg")}, {200, page(false, "", "notes.txt")}});
    const auto photos = client().listDirectory("/photos", {});
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0].path(), "/photos/a.jpg");
    client().listDirectory("/", {});
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/b?list-type=2&delimiter=%2F&prefix=photos%2F");
    EXPECT_EQ(seen[1].target, "/b?list-type=2&delimiter=%2F");
    EXPECT_THAT(seen[0].header("authorization"), HasSubstr("SignedHeaders=host;x-amz-content-sha256;x-amz-date,"));
}

TEST_F(S3ClientWireTest, AnEmptySegmentIsAFolderOfItsOwn)
{
    play(
        {{200, "<ListBucketResult><IsTruncated>false</IsTruncated><CommonPrefixes><Prefix>x//</Prefix></CommonPrefixes>"
               "</ListBucketResult>"},
         {200, page(false, "", "x//double.txt")}});
    const auto outer = client().listDirectory("/x/", {});
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0].name(), "/");
    EXPECT_EQ(outer[0].path(), "/x//");
    const auto inner = client().listDirectory(outer[0].path(), {});
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].name(), "double.txt");
    EXPECT_EQ(inner[0].path(), "/x//double.txt");
    client().download(inner[0].path(), {});

    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/b?list-type=2&delimiter=%2F&prefix=x%2F");
    EXPECT_EQ(seen[1].target, "/b?list-type=2&delimiter=%2F&prefix=x%2F%2F");
    EXPECT_EQ(seen[2].target, "/b/x/%2Fdouble.txt");
}

TEST_F(S3ClientWireTest, ListingFollowsTokensUntilTheLastPage)
{
    play({{200, page(true, "t/1+", "a")}, {200, page(true, "t2", "b")}, {200, page(false, "", "c")}});
    const auto items = client().listDirectory("/", {});
    std::vector<std::string> names;
    for (const auto& item : items) {
        names.push_back(item.name());
    }
    EXPECT_THAT(names, ElementsAre("a", "b", "c"));
    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].target, "/b?list-type=2&delimiter=%2F&continuation-token=t%2F1%2B");
    EXPECT_EQ(seen[2].target, "/b?list-type=2&delimiter=%2F&continuation-token=t2");
}

TEST_F(S3ClientWireTest, ListingStopsOnARepeatedOrMissingToken)
{
    play({{200, page(true, "same", "a")}, {200, page(true, "same", "b")}});
    EXPECT_EQ(client().listDirectory("/", {}).size(), 2u);
    EXPECT_EQ(requests().size(), 2u);

    play({{200, page(true, "", "a")}});
    EXPECT_EQ(client().listDirectory("/", {}).size(), 1u);
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(S3ClientWireTest, AListingThatStoppedBeforeTheLastPageSaysSo)
{
    struct Case {
        const char* what;
        std::vector<Answer> pages;
        std::size_t items;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"one last page", {{200, page(false, "", "a")}}, 1, true},
        {"tokens up to the last page", {{200, page(true, "t1", "a")}, {200, page(false, "", "b")}}, 2, true},
        {"a repeated token", {{200, page(true, "same", "a")}, {200, page(true, "same", "b")}}, 2, false},
        {"a truncated page without a token", {{200, page(true, "", "a")}}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        play(c.pages);
        const auto listing = client().listDirectoryWithCompleteness("/", {});
        EXPECT_EQ(listing.items.size(), c.items);
        EXPECT_EQ(listing.isComplete, c.complete);
    }
    play({{200, "<ListAllMyBucketsResult><Buckets><Bucket><Name>media</Name></Bucket></Buckets>"
                "</ListAllMyBucketsResult>"}});
    EXPECT_TRUE(client("").listDirectoryWithCompleteness("/", {}).isComplete);
}

TEST(S3ClientListing, AtMostFiftyRequests)
{
    std::atomic<int> served{0};
    TinyHttpServer endless([&](const TinyHttpServer::Request&, const std::atomic<bool>&) {
        const auto n = std::to_string(++served);
        return wireResponse({200, page(true, "token-" + n, "k" + n)});
    });
    const S3Client client(s3Bookmark(endless.url(""), "b"), "secret");
    EXPECT_EQ(client.listDirectory("/", {}).size(), 50u);
    EXPECT_EQ(endless.requests().size(), 50u);

    const auto listing = client.listDirectoryWithCompleteness("/", {});
    EXPECT_EQ(listing.items.size(), 50u);
    EXPECT_FALSE(listing.isComplete);
}

TEST_F(S3ClientWireTest, AFailedPageFailsTheWholeListing)
{
    play({{200, page(true, "t", "a")}, {500, "<Error><Code>SlowDown</Code></Error>"}});
    const auto error = test::errorOf([&] { client().listDirectory("/", {}); });
    EXPECT_EQ(error.errorDescription(), "HTTP 500: SlowDown");

    play({{200, ""}});
    EXPECT_EQ(test::errorOf([&] { client().listDirectory("/", {}); }).kind(), StorageClientError::Kind::parseError);
}

TEST_F(S3ClientWireTest, WithoutBucketTheFirstSegmentNamesIt)
{
    play({{200, "<ListAllMyBucketsResult><Buckets><Bucket><Name>media</Name></Bucket></Buckets>"
                "</ListAllMyBucketsResult>"},
          {200, page(false, "", "2024/a.jpg")},
          {200, page(false, "", "top.txt")}});
    const auto buckets = client("").listDirectory("/", {});
    ASSERT_EQ(buckets.size(), 1u);
    EXPECT_EQ(buckets[0].path(), "/media/");
    const auto inside = client("").listDirectory("/media/2024", {});
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].path(), "/media/2024/a.jpg");
    EXPECT_EQ(inside[0].name(), "a.jpg");
    const auto root = client("").listDirectory("/media/", {});
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].path(), "/media/top.txt");

    const auto seen = requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/");
    EXPECT_EQ(seen[1].target, "/media?list-type=2&delimiter=%2F&prefix=2024%2F");
    EXPECT_EQ(seen[2].target, "/media?list-type=2&delimiter=%2F");
}

// The x-amz-date header as a time.
S3Signer::Clock::time_point amzDate(const std::string& text)
{
    const auto number = [&](std::size_t offset, std::size_t count) { return std::stoi(text.substr(offset, count)); };
    return S3Signer::Clock::time_point(
        std::chrono::sys_days(std::chrono::year(number(0, 4)) / number(4, 2) / number(6, 2)) +
        std::chrono::hours(number(9, 2)) + std::chrono::minutes(number(11, 2)) + std::chrono::seconds(number(13, 2)));
}

// The signature covers the request as it arrived: its target and Host.
void expectSignedAsReceived(const SeenRequest& request)
{
    const auto url = Url::parse("http://" + request.header("host") + request.target);
    ASSERT_TRUE(url.has_value()) << request.target;
    S3Signer::Headers headers;
    if (!request.header("content-type").empty()) {
        headers.emplace("Content-Type", request.header("content-type"));
    }
    const S3Signer signer("AKID", "secret", "us-east-1", "s3");
    const auto& body = request.body;
    const auto expected = signer.sign(request.method, *url, headers,
                                      std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
                                      amzDate(request.header("x-amz-date")));
    EXPECT_EQ(request.header("authorization"), expected.authorizationHeader) << request.method << " " << request.target;
}

TEST_F(S3ClientWireTest, AnEndpointPathLeadsEveryRequestInBothStyles)
{
    // "b.localhost" reaches the loopback server as well as "localhost" does.
    const auto endpoint = "http://LocalHost:" + std::to_string(server.port()) + "/GW/s3";
    struct Case {
        std::string bucket;
        bool usePathStyle;
        std::string host;
        std::string objects; // what comes before each key
    };
    const auto port = ":" + std::to_string(server.port());
    const Case cases[] = {
        {"b", true, "localhost" + port, "/GW/s3/b/"},
        {"b", false, "b.localhost" + port, "/GW/s3/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + c.objects);
        const auto earlier = requests().size();
        play({{}, {}, {}, {}, {200, page(false, "", "photos/a.jpg")}});
        const S3Client s3(s3Bookmark(endpoint, c.bucket, c.usePathStyle), "secret");
        s3.download("/dir/a b.txt", {});
        s3.upload({'h', 'i'}, "/up.txt", std::string("text/plain"), {});
        s3.createDirectory("/new", {});
        s3.deletePath("/old.txt", {});
        s3.listDirectory("/photos/", {});
        const auto link = s3.generatePresignedURL("/a b.txt", 60, {});
        EXPECT_THAT(link, StartsWith("http://" + c.host + c.objects + "a%20b.txt?X-Amz-Algorithm="));

        auto seen = requests();
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(earlier));
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].target, c.objects + "dir/a%20b.txt");
        EXPECT_EQ(seen[1].target, c.objects + "up.txt");
        EXPECT_EQ(seen[2].target, c.objects + "new/");
        EXPECT_EQ(seen[3].target, c.objects + "old.txt");
        const auto bucketPath = c.usePathStyle ? c.objects.substr(0, c.objects.size() - 1) : c.objects;
        EXPECT_EQ(seen[4].target, bucketPath + "?list-type=2&delimiter=%2F&prefix=photos%2F");
        for (const auto& request : seen) {
            EXPECT_EQ(request.header("host"), c.host);
            expectSignedAsReceived(request);
        }
    }

    // Without a bucket the account's buckets are listed below the path too.
    const auto earlier = requests().size();
    play({{200, "<ListAllMyBucketsResult><Buckets/></ListAllMyBucketsResult>"}});
    const S3Client account(s3Bookmark(endpoint, ""), "secret");
    account.listDirectory("/", {});
    account.download("/media/k", {});
    auto seen = requests();
    seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(earlier));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/GW/s3/");
    EXPECT_EQ(seen[1].target, "/GW/s3/media/k");
    for (const auto& request : seen) {
        EXPECT_EQ(request.header("host"), "localhost" + port);
        expectSignedAsReceived(request);
    }
}

TEST(S3ClientCancellation, AStopEndsAWaitingRequest)
{
    TinyHttpServer silent([](const TinyHttpServer::Request&, const std::atomic<bool>& stopping) {
        // Never answers while the test runs.
        while (!stopping) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    });
    const S3Client client(s3Bookmark(silent.url(""), "b"), "secret");
    std::stop_source stop;
    auto listing = std::async(std::launch::async, [&] { return client.listDirectory("/", stop.get_token()); });
    while (silent.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop.request_stop();
    // Well before the 60-second idle time-out could end it.
    ASSERT_EQ(listing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_THROW(listing.get(), OperationCancelled);
}

} // namespace
} // namespace quillmark
