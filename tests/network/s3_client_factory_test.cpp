/*
 * Checks that StorageEngine::makeClient turns a bookmark of an S3 kind into an S3Client carrying
 * the bookmark, its stored secret and the kind's region. The fixture supplies the keychain, the
 * demo store and a bookmark; a test sets the kind, saves a secret under the bookmark's id if it
 * needs one, and inspects the client after a cast. The secret has to be saved before the client is
 * made.
 */
#include "network/s3_client.hpp"
#include "network/storage_engine.hpp"
#include "storage/demo_sandbox_data.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client_error.hpp"

#include <gtest/gtest.h>

#include "support/bookmark_builder.hpp"
#include "support/services.hpp"
#include "support/signer_secret.hpp"

namespace quillmark {
namespace {

class S3ClientFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS"); }
    // Tests change the bookmark's kind and endpoint but not its id, so this finds whatever they
    // saved.
    void TearDown() override { keychain.deleteSecret(bookmark.id); }

    // A fresh UUID in the service name keeps each test's entries apart from those of other runs
    // and of the user.
    KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    DemoSandboxStore demoStore{DemoSandboxData::initialStore()};
    // Each test sets the kind it asks for.
    ConnectionBookmark bookmark = test::BookmarkBuilder(StorageProtocol::demoSandbox)
                                      .endpoint("https://s3.example.com")
                                      .bucket("media")
                                      .user("AKID");
};

TEST_F(S3ClientFactoryTest, EveryS3KindGetsAnS3ClientWithTheStoredSecret)
{
    keychain.saveSecret("stored-secret", bookmark.id);
    for (const StorageProtocol kind :
         {StorageProtocol::cloudflareR2, StorageProtocol::awsS3, StorageProtocol::backblazeB2,
          StorageProtocol::digitalOceanSpaces, StorageProtocol::minIO, StorageProtocol::wasabi}) {
        bookmark.storageProtocol = kind;
        const auto client = StorageEngine::makeClient(bookmark, keychain, demoStore);
        // The cast gives null for any other client type, and the assertion then ends the test
        // before s3 is used.
        const auto* s3 = dynamic_cast<const S3Client*>(client.get());
        ASSERT_NE(s3, nullptr) << kind.rawValue();
        EXPECT_EQ(s3->bookmark(), bookmark);
        EXPECT_TRUE(test::signsWithSecret(s3->signer(), "stored-secret"));
        EXPECT_EQ(s3->signer().region(), kind.defaultRegion());
    }
}

TEST_F(S3ClientFactoryTest, TheSecretIsReadAnewAndMayBeMissing)
{
    bookmark.storageProtocol = StorageProtocol::awsS3;
    const auto withoutSecret = StorageEngine::makeClient(bookmark, keychain, demoStore);
    // A missing secret does not prevent the client from being made. Casting to a reference throws
    // on a wrong type, so no null check is needed.
    EXPECT_TRUE(test::signsWithSecret(dynamic_cast<const S3Client&>(*withoutSecret).signer(), ""));

    keychain.saveSecret("first", bookmark.id);
    const auto first = StorageEngine::makeClient(bookmark, keychain, demoStore);
    keychain.saveSecret("second", bookmark.id);
    const auto second = StorageEngine::makeClient(bookmark, keychain, demoStore);
    // Checked after the second save: a client keeps the secret it was made with, and only a new
    // client sees the change.
    EXPECT_TRUE(test::signsWithSecret(dynamic_cast<const S3Client&>(*first).signer(), "first"));
    EXPECT_TRUE(test::signsWithSecret(dynamic_cast<const S3Client&>(*second).signer(), "second"));
}

TEST_F(S3ClientFactoryTest, AMalformedEndpointStillGetsAClientWhoseOperationsFail)
{
    bookmark.storageProtocol = StorageProtocol::wasabi;
    // Making the client must not throw on this scheme; the error appears at the first operation.
    bookmark.endpoint = "ftp://nowhere";
    const auto client = StorageEngine::makeClient(bookmark, keychain, demoStore);
    ASSERT_NE(client, nullptr);
    EXPECT_THROW(client->listDirectory("/", {}), StorageClientError);
}

} // namespace
} // namespace quillmark
