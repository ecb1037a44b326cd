#include "storage/keychain_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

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
    store.saveSecret("first", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "first");
    store.saveSecret("second", bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), "second");
    store.deleteSecret(bookmark);
    EXPECT_EQ(store.loadSecret(bookmark), std::nullopt);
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
            "Keychain operation failed (OSStatus " + std::to_string(error.status()) + ").") {
            return 2;
        }
    }
    return store.loadSecret(id) ? 3 : 0;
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
