#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/byte_buffer.hpp"
#include "storage/date.hpp"
#include "storage/s3_signer.hpp"
#include "storage/url.hpp"

namespace quillmark {
namespace {

using Clock = S3Signer::Clock;

constexpr auto emptyPayloadHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

Clock::time_point instant(const std::string& iso8601)
{
    const auto date = Date::fromIso8601String(iso8601);
    EXPECT_TRUE(date.has_value()) << iso8601;
    return date.value_or(Date()).toTimePoint();
}

Url url(const std::string& text)
{
    const auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(*Url::parse("https://invalid/"));
}

ByteBuffer bytes(std::string_view text)
{
    return ByteBuffer(text.begin(), text.end());
}

// The AWS S3 documentation's examples of Signature Version 4.
class S3DocumentationExamples : public testing::Test {
protected:
    const S3Signer signer{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3"};
    const Clock::time_point date = instant("2013-05-24T00:00:00Z");
};

TEST_F(S3DocumentationExamples, GetObjectWithRange)
{
    const auto signed_ =
        signer.sign("GET", url("https://examplebucket.s3.amazonaws.com/test.txt"), {{"Range", "bytes=0-9"}}, {}, date);
    EXPECT_EQ(signed_.canonicalRequest,
              "GET\n"
              "/test.txt\n"
              "\n"
              "host:examplebucket.s3.amazonaws.com\n"
              "range:bytes=0-9\n"
              "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
              "x-amz-date:20130524T000000Z\n"
              "\n"
              "host;range;x-amz-content-sha256;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(signed_.stringToSign, "AWS4-HMAC-SHA256\n"
                                    "20130524T000000Z\n"
                                    "20130524/us-east-1/s3/aws4_request\n"
                                    "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972");
    EXPECT_EQ(signed_.signature, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(signed_.authorizationHeader,
              "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
              "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
              "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
    EXPECT_EQ(signed_.amzDate, "20130524T000000Z");
    EXPECT_EQ(signed_.payloadHash, emptyPayloadHash);
    EXPECT_EQ(signed_.signedHeaders, "host;range;x-amz-content-sha256;x-amz-date");
}

TEST_F(S3DocumentationExamples, PutObject)
{
    const auto signed_ =
        signer.sign("PUT", url("https://examplebucket.s3.amazonaws.com/test$file.text"),
                    {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}},
                    bytes("Welcome to Amazon S3."), date);
    EXPECT_EQ(signed_.canonicalRequest,
              "PUT\n"
              "/test%24file.text\n"
              "\n"
              "date:Fri, 24 May 2013 00:00:00 GMT\n"
              "host:examplebucket.s3.amazonaws.com\n"
              "x-amz-content-sha256:44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072\n"
              "x-amz-date:20130524T000000Z\n"
              "x-amz-storage-class:REDUCED_REDUNDANCY\n"
              "\n"
              "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n"
              "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    EXPECT_EQ(signed_.signature, "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
}

TEST_F(S3DocumentationExamples, GetBucketLifecycleAndListObjects)
{
    struct Case {
        std::string url;
        std::string canonicalQuery;
        std::string signature;
    };
    for (const auto& [text, canonicalQuery, signature] : std::vector<Case>{
             {"https://examplebucket.s3.amazonaws.com/?lifecycle",
              "lifecycle=", "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
             {"https://examplebucket.s3.amazonaws.com/?max-keys=2&prefix=J", "max-keys=2&prefix=J",
              "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
         }) {
        const auto signed_ = signer.sign("GET", url(text), {}, {}, date);
        EXPECT_EQ(signed_.canonicalRequest, "GET\n/\n" + canonicalQuery +
                                                "\nhost:examplebucket.s3.amazonaws.com\n"
                                                "x-amz-content-sha256:" +
                                                emptyPayloadHash +
                                                "\nx-amz-date:20130524T000000Z\n\n"
                                                "host;x-amz-content-sha256;x-amz-date\n" +
                                                emptyPayloadHash);
        EXPECT_EQ(signed_.signature, signature) << text;
    }
}

TEST_F(S3DocumentationExamples, PresignedGetObject)
{
    const auto link = signer.presignedURL("GET", url("https://examplebucket.s3.amazonaws.com/test.txt"), 86400, date);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->string(), "https://examplebucket.s3.amazonaws.com/test.txt"
                              "?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
                              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
                              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

// The published AWS SigV4 test suite, checked step by step: its cases sign
// for service "service" without the "x-amz-content-sha256" header that an S3
// request adds, and hash the empty body in query form where S3 links say
// "UNSIGNED-PAYLOAD".
std::filesystem::path vectorsDirectory()
{
    return QM_SIGV4_VECTORS_DIR;
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct VectorRequest {
    std::string method;
    std::string target;
    S3Signer::Headers headers;
    std::string body;
};

// "METHOD target HTTP/1.1", "Name:value" lines, an empty line, the body.
VectorRequest parseRequest(const std::string& text)
{
    VectorRequest request;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    const auto firstSpace = line.find(' ');
    const auto lastSpace = line.rfind(' ');
    request.method = line.substr(0, firstSpace);
    request.target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    while (std::getline(lines, line) && !line.empty()) {
        const auto colon = line.find(':');
        EXPECT_TRUE(request.headers.emplace(line.substr(0, colon), line.substr(colon + 1)).second)
            << "repeated header " << line;
    }
    std::ostringstream body;
    body << lines.rdbuf();
    request.body = body.str();
    return request;
}

// What an HTTP client puts on the wire for a raw request target: bytes that
// may not appear in a URL are escaped, escapes already present stay.
std::string wireTarget(std::string_view raw)
{
    std::string text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
            text += Url::percentEncode(std::string_view(&c, 1), true);
        } else {
            text += c;
        }
    }
    return text;
}

class SigV4Case : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::is_directory(vectorsDirectory()))
            << "The AWS SigV4 test suite is missing at " << vectorsDirectory()
            << ": put the shared folder beside the checkout as ../shared (or configure with "
               "-DQM_SIGV4_VECTORS_DIR=...).";
        const auto context = nlohmann::json::parse(readText(file("context.json")));
        const auto& credentials = context.at("credentials");
        std::optional<std::string> token;
        if (credentials.contains("token") && !context.value("omit_session_token", false)) {
            token = credentials.at("token").get<std::string>();
        }
        m_signer.emplace(credentials.at("access_key_id").get<std::string>(),
                         credentials.at("secret_access_key").get<std::string>(),
                         context.at("region").get<std::string>(), context.at("service").get<std::string>(), token);
        m_date = instant(context.at("timestamp").get<std::string>());
        m_expiry = context.at("expiration_in_seconds").get<std::int64_t>();
        m_signsBody = context.at("sign_body").get<bool>();
        m_request = parseRequest(readText(file("request.txt")));
        m_url = url("https://" + m_request.headers.at("Host") + wireTarget(m_request.target));
    }

    std::filesystem::path file(const std::string& name) const { return vectorsDirectory() / GetParam() / name; }
    std::string expected(const std::string& name) const { return readText(file(name)); }

    std::optional<S3Signer> m_signer;
    Clock::time_point m_date;
    std::int64_t m_expiry = 0;
    bool m_signsBody = false;
    VectorRequest m_request;
    Url m_url = url("https://invalid/");
};

class SigV4HeaderForm : public SigV4Case {};
class SigV4QueryForm : public SigV4Case {};

TEST_P(SigV4HeaderForm, MatchesEveryStep)
{
    const auto amzDate = S3Signer::amzDateString(m_date);
    const auto dateStamp = S3Signer::dateStampString(m_date);
    const auto payloadHash = S3Signer::sha256Hex(m_request.body);
    auto headers = m_signer->signedHeaderMap(m_url, m_request.headers, amzDate, payloadHash);
    if (!m_signsBody) {
        headers.erase("x-amz-content-sha256");
    }
    const auto canonicalRequest = S3Signer::canonicalRequest(
        m_request.method, S3Signer::canonicalURI(m_url), S3Signer::canonicalQueryString(m_url), headers, payloadHash);
    EXPECT_EQ(canonicalRequest, expected("header-canonical-request.txt"));
    const auto stringToSign = S3Signer::stringToSign(amzDate, m_signer->credentialScope(dateStamp), canonicalRequest);
    EXPECT_EQ(stringToSign, expected("header-string-to-sign.txt"));
    EXPECT_EQ(m_signer->signature(dateStamp, stringToSign), expected("header-signature.txt"));

    if (m_signsBody) {
        // Here the case signs exactly what an S3 request signs.
        const auto signed_ = m_signer->sign(m_request.method, m_url, m_request.headers, bytes(m_request.body), m_date);
        EXPECT_EQ(signed_.canonicalRequest, expected("header-canonical-request.txt"));
        EXPECT_EQ(signed_.signature, expected("header-signature.txt"));
        EXPECT_NE(expected("header-signed-request.txt").find("Authorization:" + signed_.authorizationHeader + "\n"),
                  std::string::npos);
    }
}

TEST_P(SigV4QueryForm, MatchesEveryStep)
{
    ASSERT_EQ(m_request.headers.size(), 1u) << "a presigned link signs the host header alone";
    const auto amzDate = S3Signer::amzDateString(m_date);
    const auto dateStamp = S3Signer::dateStampString(m_date);
    const auto scope = m_signer->credentialScope(dateStamp);
    const auto query = S3Signer::canonicalQuery(m_signer->presignQueryPairs(m_url, amzDate, scope, m_expiry));
    const auto canonicalRequest =
        S3Signer::canonicalRequest(m_request.method, S3Signer::canonicalURI(m_url), query,
                                   {{"host", S3Signer::hostHeader(m_url)}}, S3Signer::sha256Hex(m_request.body));
    EXPECT_EQ(canonicalRequest, expected("query-canonical-request.txt"));
    const auto stringToSign = S3Signer::stringToSign(amzDate, scope, canonicalRequest);
    EXPECT_EQ(stringToSign, expected("query-string-to-sign.txt"));
    EXPECT_EQ(m_signer->signature(dateStamp, stringToSign), expected("query-signature.txt"));
}

// The "-normalized" twins collapse dot segments and slashes, which S3 paths
// never do; the cases with repeated or folded header lines need headers that
// a map cannot carry.
// Requests with no header but the host, the only one a presigned link signs:
const std::vector<const char*> hostOnlyCases{"get-vanilla",
                                             "post-vanilla",
                                             "get-vanilla-query",
                                             "post-vanilla-query",
                                             "get-vanilla-empty-query-key",
                                             "post-vanilla-empty-query-value",
                                             "get-vanilla-query-order-key-case",
                                             "get-vanilla-query-order-encoded",
                                             "get-vanilla-query-unreserved",
                                             "get-unreserved",
                                             "get-utf8",
                                             "get-vanilla-utf8-query",
                                             "get-space-unnormalized",
                                             "get-slashes-unnormalized",
                                             "get-slash-unnormalized",
                                             "get-slash-dot-slash-unnormalized",
                                             "get-slash-pointless-dot-unnormalized",
                                             "get-relative-unnormalized",
                                             "get-relative-relative-unnormalized",
                                             "post-header-key-case",
                                             "get-vanilla-with-session-token",
                                             "post-sts-header-before"};
// and requests with headers of their own:
const std::vector<const char*> withHeaderCases{"get-header-value-trim", "post-header-key-sort",
                                               "post-header-value-case", "post-x-www-form-urlencoded",
                                               "post-x-www-form-urlencoded-parameters"};

std::vector<const char*> allCases()
{
    auto cases = hostOnlyCases;
    cases.insert(cases.end(), withHeaderCases.begin(), withHeaderCases.end());
    return cases;
}

std::string caseName(const testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

bool vectorsPresent()
{
    return std::filesystem::is_directory(vectorsDirectory());
}

// Without the suite no case is made: one test below says why, instead of
// every case failing on its own.
std::vector<const char*> casesIfPresent(std::vector<const char*> cases)
{
    return vectorsPresent() ? cases : std::vector<const char*>{};
}

INSTANTIATE_TEST_SUITE_P(Cases, SigV4HeaderForm, testing::ValuesIn(casesIfPresent(allCases())), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, SigV4QueryForm, testing::ValuesIn(casesIfPresent(hostOnlyCases)), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SigV4HeaderForm);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SigV4QueryForm);

// CI (QM_REQUIRE_SERVICES=1) has the suite beside the checkout and must run it.
TEST(SigV4PublishedVectors, AreAtHand)
{
    if (vectorsPresent()) {
        return;
    }
    const auto message = "The AWS SigV4 test suite is missing at " + vectorsDirectory().string() + ", so its " +
                         std::to_string(allCases().size() + hostOnlyCases.size()) +
                         " published-vector cases did not run: put the shared folder beside the checkout as "
                         "../shared (or configure with -DQM_SIGV4_VECTORS_DIR=...).";
    const char* required = std::getenv("QM_REQUIRE_SERVICES");
    if (required != nullptr && std::string(required) == "1") {
        FAIL() << message;
    }
    GTEST_SKIP() << message;
}

class S3SignerTest : public testing::Test {
protected:
    const S3Signer signer{"AKID", "SECRET", "eu-central-1", "s3"};
    const Clock::time_point date = instant("2024-02-29T23:59:59Z");
};

TEST(S3SignerEncoding, AwsURIEncode)
{
    struct Case {
        std::string text;
        std::string slashKept;
        std::string slashEncoded;
    };
    for (const auto& [text, slashKept, slashEncoded] : std::vector<Case>{
             {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
             {"a b/c~d+e", "a%20b/c~d%2Be", "a%20b%2Fc~d%2Be"},
             {"/", "/", "%2F"},
             {"+", "%2B", "%2B"},
             {" ", "%20", "%20"},
             {"%", "%25", "%25"},
             {"%20", "%2520", "%2520"},
             {"*", "%2A", "%2A"},
             {"=&?#", "%3D%26%3F%23", "%3D%26%3F%23"},
             {"\xC3\xA9", "%C3%A9", "%C3%A9"},
             {"\xE1\x88\xB4", "%E1%88%B4", "%E1%88%B4"},
             {std::string("\0\x7F\xFF", 3), "%00%7F%FF", "%00%7F%FF"},
             {"", "", ""},
         }) {
        EXPECT_EQ(S3Signer::awsURIEncode(text, false), slashKept) << text;
        EXPECT_EQ(S3Signer::awsURIEncode(text, true), slashEncoded) << text;
    }
}

TEST(S3SignerEncoding, HostHeaderDropsOnlyTheSchemesDefaultPort)
{
    struct Case {
        std::string url;
        std::string host;
    };
    for (const auto& [text, host] : std::vector<Case>{
             {"https://h.example.com:443/", "h.example.com"},
             {"http://h.example.com:80/", "h.example.com"},
             {"https://h.example.com:9000/", "h.example.com:9000"},
             {"http://h.example.com:443/", "h.example.com:443"},
             {"https://h.example.com:80/", "h.example.com:80"},
             {"https://h.example.com/", "h.example.com"},
             {"http://127.0.0.1:4568/b/k", "127.0.0.1:4568"},
             {"http://[::1]:4568/", "[::1]:4568"},
             {"https:///no-host", ""},
         }) {
        EXPECT_EQ(S3Signer::hostHeader(url(text)), host) << text;
    }
}

TEST(S3SignerEncoding, CanonicalURIDecodesOnceAndEncodesOnce)
{
    struct Case {
        std::string url;
        std::string canonical;
    };
    for (const auto& [text, canonical] : std::vector<Case>{
             {"https://h", "/"},
             {"https://h/", "/"},
             {"https://h/a%20b.txt", "/a%20b.txt"},
             {"https://h/b/a%2Bb", "/b/a%2Bb"},
             {"https://h/b/a+b", "/b/a%2Bb"},
             {"https://h/100%25", "/100%25"},
             {"https://h/caf%c3%a9", "/caf%C3%A9"},
             {"https://h/test$file.text", "/test%24file.text"},
             {"https://h//a//b/", "//a//b/"},
             {"https://h/a/./b/../c", "/a/./b/../c"},
             {"https://h/k?x=1", "/k"},
         }) {
        EXPECT_EQ(S3Signer::canonicalURI(url(text)), canonical) << text;
    }
}

TEST(S3SignerEncoding, CanonicalQueryStringSortsEncodedPairs)
{
    struct Case {
        std::string url;
        std::string canonical;
    };
    for (const auto& [text, canonical] : std::vector<Case>{
             {"https://h/", ""},
             {"https://h/?", ""},
             {"https://h/?b=2&a=1&a=0", "a=0&a=1&b=2"},
             {"https://h/?acl", "acl="},
             {"https://h/?list-type=2&delimiter=%2F&prefix=photos%2F", "delimiter=%2F&list-type=2&prefix=photos%2F"},
             {"https://h/?prefix=a/b", "prefix=a%2Fb"},
             {"https://h/?a+b=c%20d", "a%2Bb=c%20d"},
             {"https://h/?continuation-token=1%2Bx%3D%3D", "continuation-token=1%2Bx%3D%3D"},
             {"https://h/?z=1&Z=1&a=1", "Z=1&a=1&z=1"},
         }) {
        EXPECT_EQ(S3Signer::canonicalQueryString(url(text)), canonical) << text;
    }
}

TEST(S3SignerEncoding, DatesAreUtcWhateverTheLocalZone)
{
    const char* saved = std::getenv("TZ");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    for (const char* zone : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Asia/Kathmandu"}) {
        setenv("TZ", zone, 1);
        tzset();
        // Just after midnight UTC, while the clock in Los Angeles still shows the day before.
        const auto date = instant("2024-03-01T00:00:05Z");
        EXPECT_EQ(S3Signer::amzDateString(date), "20240301T000005Z") << zone;
        EXPECT_EQ(S3Signer::dateStampString(date), "20240301") << zone;
    }
    if (previous) {
        setenv("TZ", previous->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    // Fractions of a second are dropped, never rounded up.
    EXPECT_EQ(S3Signer::amzDateString(instant("2013-05-24T23:59:59Z") + std::chrono::milliseconds(999)),
              "20130524T235959Z");
}

TEST(S3SignerEncoding, Sha256OfNothing)
{
    EXPECT_EQ(S3Signer::sha256Hex(ByteBuffer{}), emptyPayloadHash);
    EXPECT_EQ(S3Signer::sha256Hex(std::string_view("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(S3SignerEncoding, CollapsesWhitespaceInHeaderValues)
{
    struct Case {
        std::string value;
        std::string collapsed;
    };
    for (const auto& [value, collapsed] : std::vector<Case>{
             {"  a   b  ", "a b"},
             {"\ta\t\tb\t", "a b"},
             {"\n a b \r\n", "a b"},
             {"a\nb", "a\nb"},
             {"\"a   b   c\"", "\"a b c\""},
             {"   ", ""},
             {"", ""},
         }) {
        EXPECT_EQ(S3Signer::collapseWhitespace(value), collapsed) << value;
    }
}

TEST_F(S3SignerTest, KeepsAnEmptyRegionAsAuto)
{
    EXPECT_EQ(S3Signer("a", "s", "", "s3").region(), "auto");
    EXPECT_EQ(S3Signer("a", "s", " us-east-1", "s3").region(), " us-east-1");
    EXPECT_EQ(S3Signer("a", "s", "", "s3").credentialScope("20240229"), "20240229/auto/s3/aws4_request");
}

TEST_F(S3SignerTest, SignsHeadersUnderLowerCaseNamesWithCollapsedValues)
{
    const auto signed_ =
        signer.sign("put", url("https://h.example.com/b/k"),
                    {{"Content-Type", "  text/plain;   charset=utf-8 "}, {"X-Custom", "A"}}, bytes("data"), date);
    EXPECT_EQ(signed_.signedHeaders, "content-type;host;x-amz-content-sha256;x-amz-date;x-custom");
    EXPECT_NE(signed_.canonicalRequest.find("\ncontent-type:text/plain; charset=utf-8\n"), std::string::npos);
    EXPECT_NE(signed_.canonicalRequest.find("\nx-custom:A\n"), std::string::npos);
    EXPECT_TRUE(signed_.canonicalRequest.starts_with("PUT\n/b/k\n\n"));
}

TEST_F(S3SignerTest, SignsExactlyTheHeadersOfTheS3Client)
{
    const auto target = url("https://h.example.com:9000/b/a%20b.txt");
    EXPECT_EQ(signer.sign("GET", target, {}, {}, date).signedHeaders, "host;x-amz-content-sha256;x-amz-date");
    EXPECT_EQ(signer.sign("PUT", target, {{"Content-Type", "text/plain"}}, bytes("x"), date).signedHeaders,
              "content-type;host;x-amz-content-sha256;x-amz-date");
    EXPECT_NE(signer.sign("GET", target, {}, {}, date).canonicalRequest.find("\nhost:h.example.com:9000\n"),
              std::string::npos);
}

TEST_F(S3SignerTest, ComputedDateReplacesTheCallers)
{
    const auto target = url("https://h/k");
    const auto plain = signer.sign("GET", target, {}, {}, date);
    const auto withCallerDate = signer.sign("GET", target, {{"X-Amz-Date", "19990101T000000Z"}}, {}, date);
    EXPECT_EQ(withCallerDate, plain);
    EXPECT_EQ(withCallerDate.amzDate, "20240229T235959Z");
}

TEST_F(S3SignerTest, CallersPayloadHashIsSignedUnchanged)
{
    const auto signed_ =
        signer.sign("PUT", url("https://h/k"), {{"x-amz-content-sha256", "UNSIGNED-PAYLOAD"}}, bytes("data"), date);
    EXPECT_EQ(signed_.payloadHash, "UNSIGNED-PAYLOAD");
    EXPECT_TRUE(signed_.canonicalRequest.ends_with("\nUNSIGNED-PAYLOAD"));
    EXPECT_NE(signed_.canonicalRequest.find("\nx-amz-content-sha256:UNSIGNED-PAYLOAD\n"), std::string::npos);

    const auto hashed = signer.sign("PUT", url("https://h/k"), {}, bytes("data"), date);
    EXPECT_EQ(hashed.payloadHash, S3Signer::sha256Hex(std::string_view("data")));
}

TEST_F(S3SignerTest, SignedRequestCarriesTheSignatureAndTheCallersHeaders)
{
    const auto target = url("https://h.example.com:9000/b/a%20b.txt");
    const S3Signer::Headers headers{{"Content-Type", "  text/plain  "}, {"host", "spoofed"}, {"x-amz-date", "old"}};
    const auto payload = bytes("hello");
    const auto request = signer.signedRequest("put", target, headers, payload, date);
    const auto components = signer.sign("put", target, headers, payload, date);

    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, target);
    const SignedRequest::Headers expected{
        {"Content-Type", "  text/plain  "},
        {"Host", "h.example.com:9000"},
        {"x-amz-date", components.amzDate},
        {"x-amz-content-sha256", S3Signer::sha256Hex(std::string_view("hello"))},
        {"Authorization", components.authorizationHeader},
    };
    EXPECT_EQ(request.headers, expected);
    // One entry per name whatever its spelling.
    EXPECT_EQ(request.headers.count("HOST"), 1u);
}

TEST_F(S3SignerTest, SessionTokenIsSignedInBothForms)
{
    const S3Signer withToken{"AKID", "SECRET", "eu-central-1", "s3", "TOKEN/+="};
    const auto target = url("https://h/k");

    const auto signed_ = withToken.sign("GET", target, {}, {}, date);
    EXPECT_EQ(signed_.signedHeaders, "host;x-amz-content-sha256;x-amz-date;x-amz-security-token");
    EXPECT_NE(signed_.canonicalRequest.find("\nx-amz-security-token:TOKEN/+=\n"), std::string::npos);
    EXPECT_EQ(withToken.signedRequest("GET", target, {}, {}, date).headers.at("X-Amz-Security-Token"), "TOKEN/+=");

    const auto link = withToken.presignedURL("GET", target, 60, date);
    ASSERT_TRUE(link.has_value());
    EXPECT_NE(link->string().find("&X-Amz-Expires=60&X-Amz-Security-Token=TOKEN%2F%2B%3D&X-Amz-SignedHeaders=host&"),
              std::string::npos);

    // An empty token counts as none.
    const S3Signer emptyToken{"AKID", "SECRET", "eu-central-1", "s3", ""};
    EXPECT_EQ(emptyToken.sign("GET", target, {}, {}, date), signer.sign("GET", target, {}, {}, date));
    EXPECT_EQ(emptyToken.presignedURL("GET", target, 60, date), signer.presignedURL("GET", target, 60, date));
    EXPECT_EQ(emptyToken.signedRequest("GET", target, {}, {}, date).headers.count("x-amz-security-token"), 0u);
}

TEST_F(S3SignerTest, PresignClampsTheExpiry)
{
    struct Case {
        std::int64_t expiresIn;
        std::string written;
    };
    for (const auto& [expiresIn, written] : std::vector<Case>{
             {std::numeric_limits<std::int64_t>::min(), "1"},
             {-5, "1"},
             {0, "1"},
             {1, "1"},
             {3600, "3600"},
             {604800, "604800"},
             {604801, "604800"},
             {30 * 24 * 3600, "604800"},
             {std::numeric_limits<std::int64_t>::max(), "604800"},
         }) {
        const auto link = signer.presignedURL("GET", url("https://h/report.pdf"), expiresIn, date);
        ASSERT_TRUE(link.has_value());
        EXPECT_NE(link->string().find("&X-Amz-Expires=" + written + "&"), std::string::npos) << expiresIn;
    }
}

TEST_F(S3SignerTest, PresignKeepsTheUrlsOwnQueryInsideTheSignature)
{
    const auto target = url("http://127.0.0.1:9000/b/a%20b.txt?versionId=7");
    const auto link = signer.presignedURL("get", target, 3600, date);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->scheme(), "http");
    EXPECT_EQ(link->host(), "127.0.0.1");
    EXPECT_EQ(link->port(), 9000);
    EXPECT_EQ(link->percentEncodedPath(), "/b/a%20b.txt");

    const std::string query = "X-Amz-Algorithm=AWS4-HMAC-SHA256"
                              "&X-Amz-Credential=AKID%2F20240229%2Feu-central-1%2Fs3%2Faws4_request"
                              "&X-Amz-Date=20240229T235959Z&X-Amz-Expires=3600&X-Amz-SignedHeaders=host"
                              "&versionId=7";
    const auto canonicalRequest =
        S3Signer::canonicalRequest("GET", "/b/a%20b.txt", query, {{"host", "127.0.0.1:9000"}}, "UNSIGNED-PAYLOAD");
    const auto signature = signer.signature(
        "20240229", S3Signer::stringToSign("20240229T235959Z", signer.credentialScope("20240229"), canonicalRequest));
    EXPECT_EQ(link->percentEncodedQuery(), query + "&X-Amz-Signature=" + signature);
    EXPECT_NE(
        signature,
        signer.presignedURL("GET", url("http://127.0.0.1:9000/b/a%20b.txt"), 3600, date)->queryItems().back().value);
}

TEST_F(S3SignerTest, SignatureDependsOnEveryCredentialField)
{
    const auto target = url("https://h/k");
    const auto base = signer.sign("GET", target, {}, {}, date).signature;
    for (const auto& other :
         {S3Signer{"AKID", "SECRET2", "eu-central-1", "s3"}, S3Signer{"AKID", "SECRET", "eu-west-1", "s3"},
          S3Signer{"AKID", "SECRET", "eu-central-1", "s4"}}) {
        EXPECT_NE(other.sign("GET", target, {}, {}, date).signature, base);
    }
    EXPECT_NE(signer.sign("GET", target, {}, {}, date + std::chrono::seconds(1)).signature, base);
    EXPECT_NE(signer.sign("GET", target, {}, bytes("x"), date).signature, base);
    // A secret with bytes outside ASCII is taken as UTF-8.
    EXPECT_EQ(S3Signer("AKID", "s\xC3\xA9", "r", "s3").signature("20240229", "x").size(), 64u);
}

} // namespace
} // namespace quillmark
