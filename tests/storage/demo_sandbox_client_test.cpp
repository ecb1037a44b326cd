#include "storage/demo_sandbox_client.hpp"

#include <gtest/gtest.h>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/storage_engine.hpp"
#include "support/untouchable_keychain.hpp"

namespace quillmark {
namespace {

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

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

    client.upload(bytesOf("hello"), "/notes/hello.txt", "text/plain", stop.get_token());
    const auto notes = client.listDirectory("/notes/", stop.get_token());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].contentType(), std::nullopt);
    EXPECT_EQ(client.download("/notes/hello.txt", stop.get_token()), bytesOf("hello"));

    client.createDirectory("/empty/", stop.get_token());
    EXPECT_EQ(store.download("sandbox-s3-prod", "/empty/"), ByteBuffer{});
    client.deletePath("/notes/", stop.get_token());
    EXPECT_TRUE(client.listDirectory("/notes/", stop.get_token()).empty());
    EXPECT_THROW(client.download("/missing", stop.get_token()), StorageClientError);

    // Other profiles of the store are untouched.
    EXPECT_EQ(store.list("sandbox-r2-edge", "/").size(), 4u);
}

TEST_F(DemoSandboxClientTest, ABookmarkWithoutAProfileUsesTheR2Profile)
{
    bookmark.sandboxProfileKey.reset();
    const DemoSandboxClient client(bookmark, store);
    EXPECT_EQ(client.profileKey(), "sandbox-r2-edge");
    EXPECT_EQ(client.listDirectory("/", stop.get_token()).size(), 4u);
}

TEST_F(DemoSandboxClientTest, AStoppedOperationChangesNothing)
{
    const DemoSandboxClient client(bookmark, store);
    stop.request_stop();
    const auto token = stop.get_token();
    EXPECT_THROW(client.listDirectory("/", token), OperationCancelled);
    EXPECT_THROW(client.download("/index.html", token), OperationCancelled);
    EXPECT_THROW(client.upload(bytesOf("x"), "/x.txt", std::nullopt, token), OperationCancelled);
    EXPECT_THROW(client.createDirectory("/x/", token), OperationCancelled);
    EXPECT_THROW(client.deletePath("/releases/", token), OperationCancelled);
    EXPECT_EQ(store.list("sandbox-s3-prod", "/").size(), 5u);
    EXPECT_EQ(store.list("sandbox-s3-prod", "/releases/").size(), 1u);
}

TEST_F(DemoSandboxClientTest, TheFactoryMakesADemoClientWithoutTheKeychain)
{
    const test::UntouchableKeychain keychain;
    bookmark.sandboxProfileKey.reset();
    const auto client = StorageEngine::makeClient(bookmark, keychain, store);
    const auto* demo = dynamic_cast<const DemoSandboxClient*>(client.get());
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->profileKey(), "sandbox-r2-edge");
    EXPECT_EQ(&demo->store(), &store);
    EXPECT_EQ(demo->bookmark(), bookmark);
}

} // namespace
} // namespace quillmark
