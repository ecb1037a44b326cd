#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "network/http_request.hpp"
#include "network/http_transport.hpp"
#include "storage/byte_buffer.hpp"
#include "storage/s3_signer.hpp"
#include "storage/url.hpp"
#include "support/services.hpp"

namespace quillmark {
namespace {

// Requests signed here and checked by a real S3 server, which verifies
// Signature Version 4 in both forms: what is signed must be what curl sends.
class S3SignerServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
        const auto bucket = Url::parse(test::environment("QM_S3_ENDPOINT") + "/test-bucket");
        ASSERT_TRUE(bucket.has_value());
        m_bucket = *bucket;
    }

    Url objectURL(const std::string& key) const
    {
        return *Url::parse(m_bucket.string() + "/" + Url::percentEncode(key, false));
    }

    static HttpResponse send(const SignedRequest& signedRequest, const ByteBuffer& payload)
    {
        HttpRequest request;
        request.method = signedRequest.method;
        request.url = signedRequest.url.string();
        request.headers.assign(signedRequest.headers.begin(), signedRequest.headers.end());
        request.body = payload;
        return HttpTransport::perform(request, std::stop_token());
    }

    static HttpResponse get(const Url& url)
    {
        HttpRequest request;
        request.url = url.string();
        return HttpTransport::perform(request, std::stop_token());
    }

    HttpResponse signedCall(const S3Signer& signer, const std::string& method, const Url& url,
                            const ByteBuffer& payload = {}, const S3Signer::Headers& headers = {}) const
    {
        return send(signer.signedRequest(method, url, headers, payload, S3Signer::Clock::now()), payload);
    }

    static std::string text(const ByteBuffer& body) { return std::string(body.begin(), body.end()); }

    const S3Signer m_signer{"S3RVER", "S3RVER", "us-east-1", "s3"};
    Url m_bucket = *Url::parse("http://unset/");
};

TEST_F(S3SignerServerTest, KeysWithAwkwardBytesRoundTrip)
{
    for (const std::string key : {"signer/plain.txt", "signer/a b+c.txt", "signer/caf\xC3\xA9 100%.txt",
                                  "signer/x=y&z~*'().txt", "signer/sub/dir/n\xE1\x88\xB4.bin"}) {
        const ByteBuffer payload(key.begin(), key.end());
        const auto put = signedCall(m_signer, "PUT", objectURL(key), payload, {{"Content-Type", "text/plain"}});
        EXPECT_EQ(put.statusCode, 200) << key << ": " << text(put.body);

        const auto fetched = signedCall(m_signer, "GET", objectURL(key));
        EXPECT_EQ(fetched.statusCode, 200) << key << ": " << text(fetched.body);
        EXPECT_EQ(fetched.body, payload) << key;
    }
}

TEST_F(S3SignerServerTest, SignedQueryIsAccepted)
{
    const ByteBuffer payload{'x'};
    ASSERT_EQ(signedCall(m_signer, "PUT", objectURL("signer-list/one.txt"), payload).statusCode, 200);

    // The URL keeps its own order; the signer sorts for the signature only.
    auto parts = m_bucket.components();
    parts.percentEncodedQuery = "list-type=2&delimiter=%2F&prefix=signer-list%2F";
    const auto listing = signedCall(m_signer, "GET", *Url::fromComponents(parts));
    EXPECT_EQ(listing.statusCode, 200) << text(listing.body);
    EXPECT_NE(text(listing.body).find("<Key>signer-list/one.txt</Key>"), std::string::npos) << text(listing.body);
}

TEST_F(S3SignerServerTest, WrongSecretIsRefused)
{
    const S3Signer wrong{"S3RVER", "not-the-secret", "us-east-1", "s3"};
    const auto response = signedCall(wrong, "PUT", objectURL("signer/refused.txt"), ByteBuffer{'x'});
    EXPECT_EQ(response.statusCode, 403);
    EXPECT_NE(text(response.body).find("SignatureDoesNotMatch"), std::string::npos) << text(response.body);
}

TEST_F(S3SignerServerTest, PresignedLinkOpensUntilTampered)
{
    const std::string key = "signer/linked file+1.txt";
    const ByteBuffer payload{'h', 'i'};
    ASSERT_EQ(signedCall(m_signer, "PUT", objectURL(key), payload).statusCode, 200);

    const auto link = m_signer.presignedURL("GET", objectURL(key), 300, S3Signer::Clock::now());
    ASSERT_TRUE(link.has_value());
    const auto opened = get(*link);
    EXPECT_EQ(opened.statusCode, 200) << link->string() << ": " << text(opened.body);
    EXPECT_EQ(opened.body, payload);

    auto tampered = link->components();
    tampered.percentEncodedQuery->back() = tampered.percentEncodedQuery->back() == '0' ? '1' : '0';
    EXPECT_EQ(get(*Url::fromComponents(tampered)).statusCode, 403);

    const S3Signer wrong{"S3RVER", "not-the-secret", "us-east-1", "s3"};
    EXPECT_EQ(get(*wrong.presignedURL("GET", objectURL(key), 300, S3Signer::Clock::now())).statusCode, 403);
}

} // namespace
} // namespace quillmark
