/*
 * Checks a storage client that serves a bookmark from an in-memory store instead of a network. The
 * client picks a profile from the bookmark and passes listings, transfers and deletions to the
 * shared store, so the tests look at the store directly to see what a call did. Presigned links
 * are built from the bookmark's endpoint, bucket, region and access key alone, and are compared
 * with links made by S3Signer at the same instant. The last test sends such links to a running S3
 * server.
 */
#include "storage/demo_sandbox_client.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include "network/http_request.hpp"
#include "network/http_transport.hpp"

#include "network/storage_engine.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/s3_signer.hpp"
#include "storage/storage_client_error.hpp"
#include "support/listing_helpers.hpp"
#include "support/services.hpp"
#include "support/untouchable_keychain.hpp"

namespace quillmark {
namespace {

using test::bytesOf;

// Returns the value of the first query item with this name, already decoded by Url, or nullopt if
// there is none.
std::optional<std::string> queryValue(const Url& url, const std::string& name)
{
    for (const auto& item : url.queryItems()) {
        if (item.name == name) {
            return item.value;
        }
    }
    return std::nullopt;
}

// The instant a presigned link names in its X-Amz-Date.
S3Signer::Clock::time_point signingTime(const Url& link)
{
    // The tm structure counts years from 1900 and months from 0, so 20261212T083000Z is stored as
    // year 126 and month 11. timegm then reads the parts as UTC; mktime would shift the instant by
    // the local time zone.
    std::tm parts{};
    const auto text = queryValue(link, "X-Amz-Date").value_or("");
    EXPECT_EQ(std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2dZ", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                          &parts.tm_hour, &parts.tm_min, &parts.tm_sec),
              6)
        << text;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    return S3Signer::Clock::from_time_t(::timegm(&parts));
}

// The bookmark is the S3 one, second in the default list. Tests that need another setup change it
// before they construct the client, and the store must outlive the client, which refers to it.
class DemoSandboxClientTest : public ::testing::Test {
protected:
    DemoSandboxStore store{DemoSandboxData::initialStore()};
    ConnectionBookmark bookmark = DemoSandboxData::defaultBookmarks()[1];
    std::stop_source stop;
};

TEST_F(DemoSandboxClientTest, WorksOnTheBookmarksProfile)
{
    const DemoSandboxClient client(bookmark, store);
    EXPECT_EQ(client.profileKey(), "sandbox-s3-prod");
    EXPECT_EQ(client.bookmark(), bookmark);
    EXPECT_EQ(&client.store(), &store);

    EXPECT_EQ(client.listDirectory("/", stop.get_token()), store.list("sandbox-s3-prod", "/"));
    EXPECT_EQ(client.download("/legacy-notes.txt", stop.get_token()),
              bytesOf("Old backup archive retained on S3 only.\n"));

    // The client is const, yet an upload changes the store behind it. The content type passed here
    // is not kept, as the listing shows.
    client.upload(bytesOf("hello"), "/notes/hello.txt", "text/plain", stop.get_token());
    const auto notes = client.listDirectory("/notes/", stop.get_token());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].contentType(), std::nullopt);
    EXPECT_EQ(client.download("/notes/hello.txt", stop.get_token()), bytesOf("hello"));

    client.createDirectory("/empty/", stop.get_token());
    EXPECT_EQ(store.download("sandbox-s3-prod", "/empty/"), ByteBuffer{});
    // With its closing slash the path names a folder, so the deletion takes the files below it
    // too.
    client.deletePath("/notes/", stop.get_token());
    EXPECT_TRUE(client.listDirectory("/notes/", stop.get_token()).empty());
    EXPECT_THROW(client.download("/missing", stop.get_token()), StorageClientError);

    // Other profiles of the store are untouched.
    EXPECT_EQ(store.list("sandbox-r2-edge", "/").size(), 4u);
}

TEST_F(DemoSandboxClientTest, ABookmarkWithoutAProfileUsesTheR2Profile)
{
    // The count tells the profiles apart: the R2 root has four rows, the S3 root five.
    bookmark.sandboxProfileKey.reset();
    const DemoSandboxClient client(bookmark, store);
    EXPECT_EQ(client.profileKey(), "sandbox-r2-edge");
    EXPECT_EQ(client.listDirectory("/", stop.get_token()).size(), 4u);
}

TEST_F(DemoSandboxClientTest, AStoppedOperationChangesNothing)
{
    const DemoSandboxClient client(bookmark, store);
    // The stop is requested before the first call, so each operation must notice it before
    // touching the store. The paths to download and delete do exist, so OperationCancelled cannot
    // be confused with a missing object.
    stop.request_stop();
    const auto token = stop.get_token();
    EXPECT_THROW(client.listDirectory("/", token), OperationCancelled);
    EXPECT_THROW(client.download("/index.html", token), OperationCancelled);
    EXPECT_THROW(client.upload(bytesOf("x"), "/x.txt", std::nullopt, token), OperationCancelled);
    EXPECT_THROW(client.createDirectory("/x/", token), OperationCancelled);
    EXPECT_THROW(client.deletePath("/releases/", token), OperationCancelled);
    // Five root rows mean that neither /x.txt nor /x/ was added, and the one file left in
    // /releases/ means that nothing was deleted.
    EXPECT_EQ(store.list("sandbox-s3-prod", "/").size(), 5u);
    EXPECT_EQ(store.list("sandbox-s3-prod", "/releases/").size(), 1u);
}

TEST_F(DemoSandboxClientTest, TheFactoryMakesADemoClientWithoutTheKeychain)
{
    const test::UntouchableKeychain keychain;
    bookmark.sandboxProfileKey.reset();
    const auto client = StorageEngine::makeClient(bookmark, keychain, store);
    // makeClient returns a general client, so the cast is what proves which kind was made. Even
    // with no profile key on the bookmark it is a demo client.
    const auto* demo = dynamic_cast<const DemoSandboxClient*>(client.get());
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->profileKey(), "sandbox-r2-edge");
    EXPECT_EQ(&demo->store(), &store);
    EXPECT_EQ(demo->bookmark(), bookmark);
}

TEST_F(DemoSandboxClientTest, PresignsWithTheDemoCredentialsInPathStyle)
{
    struct Case {
        std::size_t bookmark;
        const char* path;
        const char* link;
        const char* credential;
    };
    const auto& bookmarks = DemoSandboxData::defaultBookmarks();
    // Paths are accepted with or without a leading slash, and the link has exactly one in its
    // place. In the expected credential, {day} stands for the signing date, which is not known
    // until the link exists.
    const Case cases[] = {
        {0, "/releases/quillmark-1.0.0.dmg", "/edge-assets-prod/releases/quillmark-1.0.0.dmg",
         "R2SMPLIDENTX77Q4W9/{day}/auto/s3/aws4_request"},
        // usePathStyle false still puts the bucket into the path.
        {1, "db-snapshots/postgres-2026-12-12.sql.zst",
         "/quillmark-prod-backups/db-snapshots/postgres-2026-12-12.sql.zst",
         "AKIQTRYOUTSAMPLE9Z/{day}/us-east-1/s3/aws4_request"},
        // No bucket: the endpoint (with its path) and the key; no region: "auto".
        {2, "/specs/architecture.md", "/specs/architecture.md", "deploy-bot/{day}/auto/s3/aws4_request"},
    };
    for (const auto& [index, path, suffix, credential] : cases) {
        const auto& demo = bookmarks[index];
        SCOPED_TRACE(demo.name);
        const DemoSandboxClient client(demo, store);
        const auto text = client.generatePresignedURL(path, 3600, stop.get_token());
        const auto link = Url::parse(text);
        ASSERT_TRUE(link.has_value()) << text;
        EXPECT_TRUE(text.starts_with(demo.endpoint + suffix + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&")) << text;

        // The client signs at its own current time, so the test reads that time back from the
        // link. Taking the clock a second time could land in another second and give another
        // signature.
        const auto date = signingTime(*link);
        auto expectedCredential = std::string(credential);
        expectedCredential.replace(expectedCredential.find("{day}"), 5, S3Signer::dateStampString(date));
        EXPECT_EQ(queryValue(*link, "X-Amz-Credential"), expectedCredential);
        EXPECT_EQ(queryValue(*link, "X-Amz-Expires"), "3600");
        EXPECT_EQ(queryValue(*link, "X-Amz-SignedHeaders"), "host");

        // The same link signed directly with the demo secret at that instant.
        const S3Signer signer(expectedCredential.substr(0, expectedCredential.find('/')),
                              "sample-sandbox-access-phrase-zq81-test", demo.region.empty() ? "auto" : demo.region,
                              "s3");
        // Comparing whole strings covers the signature and the order of the query items, not just
        // the fields checked above.
        const auto expected = signer.presignedURL("GET", *Url::parse(demo.endpoint + suffix), 3600, date);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(text, expected->string());
    }
}

TEST_F(DemoSandboxClientTest, PresignFallsBackToTheDemoKeyAndClampsTheExpiry)
{
    bookmark.accessKeyOrUsername.clear();
    // The closing slashes of the endpoint are dropped before the bucket is added; otherwise the
    // path below would begin with several.
    bookmark.endpoint = "https://demo.example.test///";
    const DemoSandboxClient client(bookmark, store);
    // The lifetime is held between 1 second and 604800 seconds, which is seven days: 0 and -5
    // become 1, and 10000000 becomes 604800.
    for (const auto& [expiry, written] :
         {std::pair<std::int64_t, const char*>{0, "1"}, {-5, "1"}, {604'800, "604800"}, {10'000'000, "604800"}}) {
        const auto link = Url::parse(client.generatePresignedURL("/missing/object.bin", expiry, stop.get_token()));
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(link->host(), "demo.example.test");
        EXPECT_EQ(link->percentEncodedPath(), "/quillmark-prod-backups/missing/object.bin");
        EXPECT_EQ(queryValue(*link, "X-Amz-Expires"), written);
        EXPECT_TRUE(queryValue(*link, "X-Amz-Credential")->starts_with("R2SMPLIDENTX77Q4W9/"));
    }
    // The link does not depend on the store's contents.
    EXPECT_THROW(client.download("/missing/object.bin", stop.get_token()), StorageClientError);
}

TEST_F(DemoSandboxClientTest, PresignKeepsQueryAndFragmentCharactersInThePath)
{
    const DemoSandboxClient client(bookmark, store);
    // The key contains characters that would start a query or a fragment if copied into a URL as
    // they are. A bare percent sign must become %25, or decoding would not give the key back.
    const auto link = Url::parse(client.generatePresignedURL("/odd/a?b=1#c d\xC3\xA9%.txt", 60, stop.get_token()));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->percentEncodedPath(), "/quillmark-prod-backups/odd/a%3Fb%3D1%23c%20d%C3%A9%25.txt");
    EXPECT_EQ(link->path(), "/quillmark-prod-backups/odd/a?b=1#c d\xC3\xA9%.txt");
    EXPECT_EQ(link->fragment(), std::nullopt);
    // If the question mark in the key had leaked out, an item named b would turn up here.
    for (const auto& item : link->queryItems()) {
        EXPECT_TRUE(item.name.starts_with("X-Amz-")) << item.name;
    }
}

TEST_F(DemoSandboxClientTest, PresignFailsWithTheGivenPathWhenNoLinkCanBeFormed)
{
    for (const auto* endpoint : {"", "not a url", "/only/a/path"}) {
        bookmark.endpoint = endpoint;
        const DemoSandboxClient client(bookmark, store);
        // A plain throw check would not reach the error's kind and text. The message repeats the
        // path as the caller gave it, with no slash added in front.
        try {
            client.generatePresignedURL("releases/x.dmg", 60, stop.get_token());
            ADD_FAILURE() << endpoint;
        } catch (const StorageClientError& error) {
            EXPECT_EQ(error.kind(), StorageClientError::Kind::invalidURL) << endpoint;
            EXPECT_STREQ(error.what(), "Invalid endpoint URL: releases/x.dmg") << endpoint;
        }
    }
}

// A real S3 server checks the demo link: signed for its bucket with its
// credentials, the link opens the object, awkward key bytes included.
TEST_F(DemoSandboxClientTest, ADemoLinkOpensOnARealS3Server)
{
    QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
    const std::string key = "demo-links/a?b#c d\xC3\xA9+1.txt";
    const ByteBuffer payload = bytesOf("demo link payload");
    const S3Signer owner("S3RVER", "S3RVER", "us-east-1", "s3");
    const auto objectURL =
        *Url::parse(test::environment("QM_S3_ENDPOINT") + "/test-bucket/" + Url::percentEncode(key, false));
    // The object is first stored with an ordinary signed PUT. The signature covers the payload, so
    // the body sent must be the very bytes that were signed.
    const auto put = owner.signedRequest("PUT", objectURL, {}, payload, S3Signer::Clock::now());
    HttpRequest upload;
    upload.method = put.method;
    upload.url = put.url.string();
    upload.headers.assign(put.headers.begin(), put.headers.end());
    upload.body = payload;
    // The later downloads need this object, so the test stops here if the upload fails.
    ASSERT_EQ(HttpTransport::perform(upload, {}).statusCode, 200);

    bookmark.endpoint = test::environment("QM_S3_ENDPOINT");
    bookmark.bucket = "test-bucket";
    bookmark.accessKeyOrUsername = "S3RVER";
    bookmark.region = "us-east-1";
    // The explicit credentials supply the secret. Their access key goes unused because the
    // bookmark has its own, and that one wins.
    const DemoSandboxClient client(bookmark, store, {"unused", "S3RVER"});
    HttpRequest fetch;
    fetch.url = client.generatePresignedURL("/" + key, 300, stop.get_token());
    const auto opened = HttpTransport::perform(fetch, {});
    EXPECT_EQ(opened.statusCode, 200) << fetch.url << ": " << opened.bodyPrefix(512);
    EXPECT_EQ(opened.body, payload);

    // With the demo secret the server refuses the same link.
    const DemoSandboxClient demo(bookmark, store);
    // The bookmark and path are the same and just the secret differs, so the 403 comes from the
    // signature check.
    fetch.url = demo.generatePresignedURL("/" + key, 300, stop.get_token());
    EXPECT_EQ(HttpTransport::perform(fetch, {}).statusCode, 403);
}

} // namespace
} // namespace quillmark
