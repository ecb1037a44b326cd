#include "network/http_transport.hpp"
#include "network/s3_client.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/uuid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "support/bookmark_builder.hpp"
#include "support/listing_helpers.hpp"
#include "support/services.hpp"
#include "support/error_of.hpp"

// Against the S3 server of tests/services (path-style, signatures checked).
// Every test works below a folder of its own, so runs in parallel never meet.

namespace quillmark {
namespace {

using test::bytesOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string environmentOr(const char* variable, const char* fallback)
{
    const auto value = test::environment(variable);
    return value.empty() ? fallback : value;
}

const StorageItem* findPath(const std::vector<StorageItem>& items, const std::string& path)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.path() == path; });
    return found == items.end() ? nullptr : &*found;
}

HttpResponse plainGet(const std::string& url)
{
    HttpRequest request;
    request.url = url;
    return HttpTransport::perform(request, {});
}

class S3ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
        folder = "/qm-" + Uuid::generate().uuidString() + "/";
    }

    ConnectionBookmark bookmark(const std::string& bucket) const
    {
        return test::BookmarkBuilder(StorageProtocol::minIO)
            .name("S3 server")
            .endpoint(test::environment("QM_S3_ENDPOINT"))
            .bucket(bucket)
            .usePathStyle(true)
            .user(environmentOr("QM_S3_ACCESS_KEY", "S3RVER"));
    }

    S3Client client(S3Client::Session session = {}) const
    {
        return S3Client(bookmark(bucketName), environmentOr("QM_S3_SECRET_KEY", "S3RVER"), std::move(session));
    }

    const std::string bucketName = environmentOr("QM_S3_BUCKET", "test-bucket");
    std::string folder;
};

TEST_F(S3ServerTest, ListsTheBucketsWithoutABucketInTheBookmark)
{
    const S3Client account(bookmark(""), environmentOr("QM_S3_SECRET_KEY", "S3RVER"));
    const auto buckets = account.listDirectory("/", {});
    const auto* bucket = findPath(buckets, "/" + bucketName + "/");
    ASSERT_NE(bucket, nullptr);
    EXPECT_TRUE(bucket->isDirectory());
    EXPECT_EQ(bucket->name(), bucketName);
    EXPECT_TRUE(bucket->modifiedAt().has_value());

    // "/bucket/..." addresses that bucket's objects, paths keeping the bucket.
    const auto inBucket = "/" + bucketName + folder;
    account.upload(bytesOf("through the account"), inBucket + "a.txt", std::nullopt, {});
    EXPECT_EQ(test::pathsOf(account.listDirectory(inBucket, {})), std::vector<std::string>{inBucket + "a.txt"});
    const auto top = account.listDirectory("/" + bucketName, {});
    EXPECT_THAT(test::pathsOf(top), Contains("/" + bucketName + folder));
    EXPECT_EQ(account.download(inBucket + "a.txt", {}), bytesOf("through the account"));
    EXPECT_EQ(client().download(folder + "a.txt", {}), bytesOf("through the account"));
    account.deletePath(inBucket + "a.txt", {});
    EXPECT_THAT(account.listDirectory(inBucket, {}), IsEmpty());
}

TEST_F(S3ServerTest, FoldersFilesAndMarkers)
{
    const auto s3 = client();
    s3.upload(bytesOf("alpha"), folder + "a.txt", std::nullopt, {});
    s3.upload(bytesOf("beta"), folder + "sub/b.txt", std::nullopt, {});
    s3.createDirectory(folder + "empty", {});

    const auto items = s3.listDirectory(folder, {});
    ASSERT_EQ(items.size(), 3u);
    const auto* file = findPath(items, folder + "a.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->isDirectory());
    EXPECT_EQ(file->name(), "a.txt");
    EXPECT_EQ(file->size(), 5);
    EXPECT_TRUE(file->modifiedAt().has_value());
    EXPECT_EQ(file->etag(), "\"2c1743a391305fbf367df8e4f069f9f9\""); // MD5 of "alpha"
    for (const auto* name : {"sub", "empty"}) {
        const auto* sub = findPath(items, folder + name + "/");
        ASSERT_NE(sub, nullptr) << name;
        EXPECT_TRUE(sub->isDirectory());
        EXPECT_EQ(sub->name(), name);
    }
    // With or without the final "/", the same folder; its own marker is not listed.
    EXPECT_EQ(test::pathsOf(s3.listDirectory(folder + "sub", {})), std::vector<std::string>{folder + "sub/b.txt"});
    EXPECT_THAT(s3.listDirectory(folder + "empty/", {}), IsEmpty());

    // Deleting a folder removes its marker only, never what lies below.
    s3.upload(bytesOf("kept"), folder + "empty/kept.txt", std::nullopt, {});
    s3.deletePath(folder + "empty/", {});
    EXPECT_EQ(test::pathsOf(s3.listDirectory(folder + "empty/", {})),
              std::vector<std::string>{folder + "empty/kept.txt"});
}

TEST_F(S3ServerTest, ListingContinuesOverPagesInOneRequestPerPage)
{
    constexpr int objectCount = 2500;
    const auto s3 = client();
    // One client used by several threads at once.
    std::atomic<int> nextIndex{0};
    std::vector<std::thread> uploaders;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        uploaders.emplace_back([&] {
            for (int i = nextIndex++; i < objectCount; i = nextIndex++) {
                try {
                    s3.upload(bytesOf(std::to_string(i)), folder + "object-" + std::to_string(i) + ".txt", std::nullopt,
                              {});
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& uploader : uploaders) {
        uploader.join();
    }
    ASSERT_EQ(failures.load(), 0);
    s3.createDirectory(folder + "zz-folder", {});

    std::atomic<int> requests{0};
    const auto counted = client([&](const HttpRequest& request, std::stop_token stop) {
        ++requests;
        return HttpTransport::perform(request, std::move(stop));
    });
    const auto items = counted.listDirectory(folder, {});
    EXPECT_EQ(requests.load(), 3); // 1,000 per page
    ASSERT_EQ(items.size(), objectCount + 1u);
    std::set<std::string> paths;
    for (const auto& item : items) {
        paths.insert(item.path());
    }
    EXPECT_EQ(paths.size(), items.size());
    for (int i = 0; i < objectCount; i += 499) {
        EXPECT_EQ(paths.count(folder + "object-" + std::to_string(i) + ".txt"), 1u) << i;
    }
    EXPECT_EQ(paths.count(folder + "zz-folder/"), 1u);
}

TEST_F(S3ServerTest, UploadsKeepTheirContentType)
{
    const auto s3 = client();
    s3.upload(bytesOf("<p>typed</p>"), folder + "typed.html", std::string("text/html; charset=utf-8"), {});
    s3.upload(bytesOf("untyped"), folder + "untyped.bin", std::nullopt, {});
    s3.upload(ByteBuffer{}, folder + "empty.bin", std::string(), {});

    const auto typed = plainGet(s3.generatePresignedURL(folder + "typed.html", 60, {}));
    EXPECT_EQ(typed.statusCode, 200);
    EXPECT_EQ(typed.header("content-type"), "text/html; charset=utf-8");
    const auto untyped = plainGet(s3.generatePresignedURL(folder + "untyped.bin", 60, {}));
    EXPECT_EQ(untyped.statusCode, 200);
    EXPECT_THAT(untyped.header("content-type").value_or(""), Not(HasSubstr("text/html")));

    EXPECT_EQ(s3.download(folder + "typed.html", {}), bytesOf("<p>typed</p>"));
    EXPECT_EQ(s3.download(folder + "empty.bin", {}), ByteBuffer{});
    const auto items = s3.listDirectory(folder, {});
    const auto* empty = findPath(items, folder + "empty.bin");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size(), 0);
}

TEST_F(S3ServerTest, LargeObjectsRoundTrip)
{
    ByteBuffer data(8 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    const auto s3 = client();
    s3.upload(data, folder + "large.bin", std::nullopt, {});
    EXPECT_EQ(s3.download(folder + "large.bin", {}), data);
}

TEST_F(S3ServerTest, MissingObjectsAndDeletion)
{
    const auto s3 = client();
    s3.upload(bytesOf("short-lived"), folder + "gone.txt", std::nullopt, {});
    s3.deletePath(folder + "gone.txt", {});
    EXPECT_THAT(s3.listDirectory(folder, {}), IsEmpty());
    const auto error = test::errorOf([&] { s3.download(folder + "gone.txt", {}); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::httpError);
    EXPECT_EQ(error.statusCode(), 404);
    EXPECT_EQ(error.errorDescription(), "HTTP 404: NoSuchKey: The specified key does not exist.");
}

TEST_F(S3ServerTest, PresignedLinksOpenForAnyoneUntilTheyExpire)
{
    const auto s3 = client();
    s3.upload(bytesOf("shared"), folder + "report.pdf", std::nullopt, {});

    const auto link = s3.generatePresignedURL(folder + "report.pdf", 3600, {});
    const auto fetched = plainGet(link);
    EXPECT_EQ(fetched.statusCode, 200);
    EXPECT_EQ(fetched.body, bytesOf("shared"));

    // Another object under the same signature, or a changed signature: refused.
    auto otherObject = link;
    otherObject.replace(otherObject.find("report.pdf"), 10, "report.pdg");
    EXPECT_EQ(plainGet(otherObject).statusCode, 403);
    auto otherSignature = link;
    auto& last = otherSignature.back();
    last = last == '0' ? '1' : '0';
    EXPECT_EQ(plainGet(otherSignature).statusCode, 403);
    auto longer = link;
    longer.replace(longer.find("X-Amz-Expires=3600"), 18, "X-Amz-Expires=7200");
    EXPECT_EQ(plainGet(longer).statusCode, 403);

    const auto shortLived = s3.generatePresignedURL(folder + "report.pdf", 1, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto expired = plainGet(shortLived);
    EXPECT_EQ(expired.statusCode, 403);
    EXPECT_THAT(expired.bodyPrefix(4096), HasSubstr("expired"));
}

TEST_F(S3ServerTest, AWrongSecretIsRefusedWithTheServersWords)
{
    const S3Client wrong(bookmark(bucketName), "not-the-secret");
    const auto error = test::errorOf([&] { wrong.listDirectory("/", {}); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::httpError);
    EXPECT_EQ(error.statusCode(), 403);
    EXPECT_THAT(error.payload(), HasSubstr("SignatureDoesNotMatch"));
    EXPECT_LE(error.payload().size(), 512u);
    EXPECT_EQ(error.errorDescription(), "HTTP 403: " + error.payload());

    const auto upload = test::errorOf([&] { wrong.upload(bytesOf("x"), folder + "x.txt", std::nullopt, {}); });
    EXPECT_EQ(upload.statusCode(), 403);
    EXPECT_THAT(client().listDirectory(folder, {}), IsEmpty());
}

// Each key goes up, shows in its folder's listing under exactly its own path,
// comes down, is fetched through a link and is deleted, byte for byte.
TEST_F(S3ServerTest, UnusualKeysRoundTrip)
{
    struct Case {
        std::string relativeKey;
        // The folders a user opens to reach the object, below the test's folder.
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"with space.txt", {}},
        {"plus+sign.txt", {}},
        {"tilde~name.txt", {}},
        {"star*name.txt", {}},
        {"percent%20literal%.txt", {}},
        {"unicod\u00e9 \u65e5\u672c \U0001F600.txt", {}},
        {" lead-space.txt", {}},
        {"trail-space.txt ", {}},
        // ("&" is left out: this server escapes it twice in its listings.)
        {"equals=and?question.txt", {}},
        {"sp ace dir/inner+.txt", {"sp ace dir/"}},
    };
    const auto s3 = client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relativeKey);
        const auto path = folder + c.relativeKey;
        const auto content = bytesOf("content of " + c.relativeKey);
        s3.upload(content, path, std::string("text/plain"), {});

        // Walk down from the test's folder the way a pane would.
        auto current = folder;
        for (const auto& sub : c.folders) {
            const auto items = s3.listDirectory(current, {});
            const auto* item = findPath(items, folder + sub);
            ASSERT_NE(item, nullptr) << "folder " << sub << " not listed in " << current;
            ASSERT_TRUE(item->isDirectory());
            current = item->path();
        }
        const auto listing = s3.listDirectory(current, {});
        const auto* item = findPath(listing, path);
        ASSERT_NE(item, nullptr) << "not listed in " << current;
        EXPECT_EQ(item->size(), static_cast<std::int64_t>(content.size()));

        EXPECT_EQ(s3.download(item->path(), {}), content);
        const auto fetched = plainGet(s3.generatePresignedURL(item->path(), 60, {}));
        EXPECT_EQ(fetched.statusCode, 200);
        EXPECT_EQ(fetched.body, content);

        s3.deletePath(item->path(), {});
        EXPECT_EQ(findPath(s3.listDirectory(current, {}), path), nullptr);
    }
    EXPECT_THAT(s3.listDirectory(folder, {}), IsEmpty());
}

// This server knows no gateway path, so the endpoint's path is made the
// bucket and the bookmark's bucket a folder in it: what it checks is that
// objects are addressed below that path and signed as sent. (Its router takes
// a listing of "/bucket/folder" for an object read, so listings cannot be
// shown this way; the wire tests show them.)
TEST_F(S3ServerTest, AnEndpointPathLeadsEveryObjectRequest)
{
    auto gateway = bookmark(folder.substr(1, folder.size() - 2));
    gateway.endpoint = test::environment("QM_S3_ENDPOINT") + "/" + bucketName;
    const S3Client below(gateway, environmentOr("QM_S3_SECRET_KEY", "S3RVER"));

    below.upload(bytesOf("below the path"), "/a b.txt", std::string("text/plain"), {});
    EXPECT_EQ(client().download(folder + "a b.txt", {}), bytesOf("below the path"));
    EXPECT_EQ(below.download("/a b.txt", {}), bytesOf("below the path"));
    const auto fetched = plainGet(below.generatePresignedURL("/a b.txt", 60, {}));
    EXPECT_EQ(fetched.statusCode, 200);
    EXPECT_EQ(fetched.body, bytesOf("below the path"));
    below.deletePath("/a b.txt", {});
    EXPECT_THAT(client().listDirectory(folder, {}), IsEmpty());
}

// A browser asks for a link's host in lower case, whatever the link says.
TEST_F(S3ServerTest, ALinkFromAnEndpointInCapitalsOpensAsABrowserAsksForIt)
{
    const auto s3 = client();
    s3.upload(bytesOf("capitals"), folder + "c.txt", std::nullopt, {});
    auto capitals = bookmark(bucketName);
    const auto endpoint = test::environment("QM_S3_ENDPOINT");
    capitals.endpoint = endpoint;
    capitals.endpoint.replace(endpoint.find("127.0.0.1"), 9, "LocalHost");
    const S3Client shouting(capitals, environmentOr("QM_S3_SECRET_KEY", "S3RVER"));

    EXPECT_EQ(shouting.download(folder + "c.txt", {}), bytesOf("capitals"));
    auto link = shouting.generatePresignedURL(folder + "c.txt", 60, {});
    if (const auto host = link.find("LocalHost"); host != std::string::npos) {
        link.replace(host, 9, "localhost");
    }
    const auto fetched = plainGet(link);
    EXPECT_EQ(fetched.statusCode, 200);
    EXPECT_EQ(fetched.body, bytesOf("capitals"));
}

// This server keeps objects as files and folds "//" into "/", so it cannot
// list such a key back (and fails deleting it); what it does show is that
// requests for one are addressed and signed as sent. The listing side is
// covered by the parser fixtures and the wire tests.
TEST_F(S3ServerTest, KeysWithAnEmptySegmentAreSignedAsTheyAre)
{
    const auto s3 = client();
    const auto path = folder + "x//double.txt";
    s3.upload(bytesOf("double"), path, std::nullopt, {});
    EXPECT_EQ(s3.download(path, {}), bytesOf("double"));
    const auto fetched = plainGet(s3.generatePresignedURL(path, 60, {}));
    EXPECT_EQ(fetched.statusCode, 200);
    EXPECT_EQ(fetched.body, bytesOf("double"));
}

} // namespace
} // namespace quillmark
