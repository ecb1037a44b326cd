#include "storage/keychain_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <libsecret/secret.h>

#include "support/private_secret_service.hpp"
#include "support/services.hpp"

namespace quillmark {
namespace {

class KeychainServiceTest : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS"); }

    // A service name of the test's own, so runs never see each other's items.
    KeychainService store{"com.quillmark.tests." + Uuid::generate().uuidString()};
    Uuid bookmark = Uuid::generate();
};

TEST_F(KeychainServiceTest, SavesLoadsReplacesAndDeletes)
{
    EXPECT_EQ(store.loadSecret(bookmark), std::nullopt);
    EXPECT_EQ(store.readSecret(bookmark), std::nullopt);
    store.saveSecret("first", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "first");
    store.saveSecret("second", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "second");
    EXPECT_EQ(store.readSecret(bookmark), "second");
    store.deleteSecret(bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), std::nullopt);
    EXPECT_EQ(store.readSecret(bookmark), std::nullopt);
    store.deleteSecret(bookmark); // nothing to delete is not an error
}

TEST_F(KeychainServiceTest, AnEmptySecretRemovesTheItem)
{
    store.saveSecret("s3cr3t", bookmark);
    store.saveSecret("", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), std::nullopt);
}

TEST_F(KeychainServiceTest, NonAsciiSecretsRoundTrip)
{
    const std::string secret = "pässwörd \xF0\x9F\x94\x91 \xE6\x97\xA5\xE6\x9C\xAC";
    store.saveSecret(secret, bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), secret);
}

TEST_F(KeychainServiceTest, StoresNeverSeeEachOthersItems)
{
    const KeychainService other("com.quillmark.tests.other." + Uuid::generate().uuidString());
    store.saveSecret("mine", bookmark);
    EXPECT_EQ(other.loadSecret(bookmark), std::nullopt);
    other.saveSecret("theirs", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "mine");
    other.deleteSecret(bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "mine");
}

TEST_F(KeychainServiceTest, ItemsAreFoundByServiceAndUpperCaseAccount)
{
    store.saveSecret("by-attributes", bookmark);
    const std::string command =
        "secret-tool lookup service '" + store.serviceName() + "' account '" + bookmark.uuidString() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128] = {};
    const auto length = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(buffer, length), "by-attributes");
}

// The object paths of every item of a service and account, whoever stored it.
std::size_t itemsStoredFor(const std::string& service, const Uuid& bookmark)
{
    const auto found =
        test::PrivateSecretService::outputOf("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                             "/org/freedesktop/secrets org.freedesktop.Secret.Service.SearchItems "
                                             "dict:string:string:service," +
                                             service + ",account," + bookmark.uuidString());
    std::size_t count = 0;
    for (auto at = found.find("/collection/login/"); at != std::string::npos;
         at = found.find("/collection/login/", at + 1)) {
        ++count;
    }
    return count;
}

// Other clients of the same keyring: secret-tool (no schema name at all) and a
// libsecret program with a schema name of its own.
using ForeignStore = void (*)(const std::string& service, const Uuid& bookmark, const std::string& secret);

void storeWithSecretTool(const std::string& service, const Uuid& bookmark, const std::string& secret)
{
    const std::string command = "printf '%s' '" + secret + "' | secret-tool store --label=foreign service '" + service +
                                "' account '" + bookmark.uuidString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

void storeWithAnotherSchema(const std::string& service, const Uuid& bookmark, const std::string& secret)
{
    static const SecretSchema schema = {"org.example.OtherClient",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SecretSchemaAttributeType(0)}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    GError* error = nullptr;
    const auto account = bookmark.uuidString();
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "foreign", secret.c_str(), nullptr,
                                           &error, "service", service.c_str(), "account", account.c_str(), nullptr));
    ASSERT_EQ(error, nullptr);
}

class KeychainServiceForeignItemTest : public KeychainServiceTest,
                                       public ::testing::WithParamInterface<ForeignStore> {};

TEST_P(KeychainServiceForeignItemTest, IsFoundReplacedAndDeleted)
{
    GetParam()(store.serviceName(), bookmark, "stale");
    ASSERT_EQ(itemsStoredFor(store.serviceName(), bookmark), 1u);
    EXPECT_EQ(store.loadSecret(bookmark), "stale");

    store.saveSecret("fresh", bookmark);
    EXPECT_EQ(itemsStoredFor(store.serviceName(), bookmark), 1u);
    EXPECT_EQ(store.loadSecret(bookmark), "fresh");
    EXPECT_EQ(test::PrivateSecretService::outputOf("secret-tool lookup service '" + store.serviceName() +
                                                   "' account '" + bookmark.uuidString() + "'"),
              "fresh");

    store.deleteSecret(bookmark);
    EXPECT_EQ(itemsStoredFor(store.serviceName(), bookmark), 0u);
    EXPECT_EQ(store.loadSecret(bookmark), std::nullopt);
}

TEST_P(KeychainServiceForeignItemTest, ASaveBesideOurOwnItemLeavesExactlyOne)
{
    store.saveSecret("ours", bookmark);
    // Whether the other client replaced our item or added one beside it, a
    // save ends with one item.
    GetParam()(store.serviceName(), bookmark, "theirs");

    store.saveSecret("latest", bookmark);
    EXPECT_EQ(itemsStoredFor(store.serviceName(), bookmark), 1u);
    EXPECT_EQ(store.loadSecret(bookmark), "latest");
    store.deleteSecret(bookmark);
}

INSTANTIATE_TEST_SUITE_P(OtherClients, KeychainServiceForeignItemTest,
                         ::testing::Values(&storeWithSecretTool, &storeWithAnotherSchema));

TEST_F(KeychainServiceTest, RepeatedSavesKeepOneItem)
{
    for (const auto* secret : {"one", "two", "three"}) {
        store.saveSecret(secret, bookmark);
    }
    EXPECT_EQ(itemsStoredFor(store.serviceName(), bookmark), 1u);
    EXPECT_EQ(store.loadSecret(bookmark), "three");
}

TEST_F(KeychainServiceTest, ASecretWithNulBytesIsStoredAndReadWhole)
{
    const std::string secret("before\0after\0", 13);
    store.saveSecret(secret, bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), secret);
    // Another client reads every byte, not the text before the first NUL.
    EXPECT_EQ(test::PrivateSecretService::outputOf("secret-tool lookup service '" + store.serviceName() +
                                                   "' account '" + bookmark.uuidString() + "'"),
              secret);
}

// Runs in a fresh process (libsecret keeps its bus connection for the life of
// a process): with no Secret Service on the bus, a save fails and nothing is
// kept anywhere else.
int saveWithoutSecretService()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmark-bus", 1);
    const KeychainService store("com.quillmark.tests.nobus");
    const auto id = Uuid::generate();
    try {
        store.saveSecret("secret", id);
        return 1;
    } catch (const KeychainService::KeychainError& error) {
        if (error.errorDescription() !=
            "The system keyring refused the operation (code " + std::to_string(error.status()) + ").") {
            return 2;
        }
    }
    if (store.loadSecret(id)) {
        return 3;
    }
    // A read tells the unreachable service apart from no item.
    try {
        store.readSecret(id);
        return 4;
    } catch (const KeychainService::KeychainError&) {
    }
    return 0;
}

TEST(KeychainServiceWithoutSecretService, SaveFailsAndNothingIsStored)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(saveWithoutSecretService()), ::testing::ExitedWithCode(0), "");
}

// Runs in a fresh process with a Secret Service of its own, because locking
// the shared keyring would fail every other keychain test running meanwhile.
// A save into the locked keyring fails plainly, and the stored item survives it.
int saveIntoALockedKeyring()
{
    const test::PrivateSecretService secretService;
    if (!secretService.started()) {
        return 10;
    }
    const KeychainService store("com.quillmark.tests.locked");
    const auto id = Uuid::generate();
    int result = 0;
    store.saveSecret("old", id);
    if (store.loadSecret(id) != "old") {
        result = 11;
    }
    secretService.lockLoginKeyring();
    try {
        store.saveSecret("new", id);
        result = result != 0 ? result : 12;
    } catch (const KeychainService::KeychainError&) {
    }
    // The locked item reads as absent for a client, but a read reports the
    // lock; a bookmark without an item is still plainly absent.
    if (result == 0 && store.loadSecret(id)) {
        result = 14;
    }
    try {
        store.readSecret(id);
        result = result != 0 ? result : 15;
    } catch (const KeychainService::KeychainError&) {
    }
    if (result == 0 && store.readSecret(Uuid::generate())) {
        result = 16;
    }
    // Searching finds locked items too.
    const auto found =
        test::PrivateSecretService::outputOf("dbus-send --session --print-reply --dest=org.freedesktop.secrets "
                                             "/org/freedesktop/secrets org.freedesktop.Secret.Service.SearchItems "
                                             "dict:string:string:service,com.quillmark.tests.locked,account," +
                                             id.uuidString());
    if (result == 0 && found.find("/org/freedesktop/secrets/collection/login/") == std::string::npos) {
        result = 13;
    }
    return result;
}

TEST(KeychainServiceWithALockedKeyring, SaveFailsAndTheStoredItemSurvives)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(saveIntoALockedKeyring()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quillmark
