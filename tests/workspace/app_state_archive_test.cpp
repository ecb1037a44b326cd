/*
 * Exercises the encrypted export and import of a workspace's bookmarks and their secrets. The
 * fixture tests export an archive from one AppState, then either decrypt it with ChestCryptoEngine
 * to look inside or import it again, into the same workspace or into one with its own keychain and
 * settings. The last two tests cover a keyring that is stopped or locked: each runs
 * archiveWithAnUnreadableKeyring in a death-test child, and the child's exit code carries the
 * result back.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/bookmark_builder.hpp"
#include "support/child_checks.hpp"
#include "support/private_secret_service.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "workspace/chest_crypto_engine.hpp"

namespace quillmark {
namespace {

ConnectionBookmark s3Bookmark(const std::string& name)
{
    return test::BookmarkBuilder(StorageProtocol::awsS3)
        .name(name)
        .endpoint("https://s3.us-east-1.amazonaws.com")
        .region("us-east-1")
        .bucket(name);
}

class AppStateArchive : public ::testing::Test {
protected:
    void SetUp() override { QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS"); }

    // A new UUID in the service name keeps the secrets of one test apart from those of other tests
    // and earlier runs, which may share the same keyring.
    const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    test::TemporarySettings defaults;
};

TEST_F(AppStateArchive, ExportCarriesEveryBookmarkAndOnlyStoredSecrets)
{
    AppState state(keychain, defaults.settings());
    const auto withSecret = s3Bookmark("with");
    const auto without = s3Bookmark("without");
    state.saveBookmark(withSecret, std::string("s3cr3t"));
    // Empty settings start with the three demo bookmarks, so the list now holds five. Just one of
    // them has a stored secret, hence the single entry expected in the payload's map.
    state.saveBookmark(without, std::nullopt);

    const auto archive = state.exportEncryptedChest("correct horse");
    const auto payload = ChestCryptoEngine::decrypt(archive, "correct horse");
    EXPECT_EQ(payload.bookmarks.size(), state.bookmarks().size());
    EXPECT_EQ(payload.secretsByBookmarkID.size(), 1u);
    EXPECT_EQ(payload.secretsByBookmarkID.at(withSecret.id.uuidString()), "s3cr3t");
    EXPECT_THROW(ChestCryptoEngine::decrypt(archive, "wrong"), ChestCryptoEngine::ChestCryptoError);
}

TEST_F(AppStateArchive, ImportOnTheSameMachineReplacesInPlaceAndKeepsSecretsItDoesNotCarry)
{
    AppState state(keychain, defaults.settings());
    const auto bookmark = s3Bookmark("round-trip");
    state.saveBookmark(bookmark, std::string("kept"));
    const auto archive = state.exportEncryptedChest("pass");
    // A copy, taken before the import, so that it still holds the old list when the two are
    // compared.
    const auto before = state.bookmarks();

    // The returned number counts replaced bookmarks as well as new ones: three demo bookmarks plus
    // this one give 4, although the list does not grow.
    EXPECT_EQ(state.importEncryptedChest(archive, "pass"), static_cast<int>(before.size()));
    // Same identifiers in the same places; the archive keeps dates to whole seconds.
    ASSERT_EQ(state.bookmarks().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(state.bookmarks()[i].id, before[i].id);
        EXPECT_EQ(state.bookmarks()[i].createdAt.iso8601String(), before[i].createdAt.iso8601String());
    }
    EXPECT_EQ(keychain.loadSecret(bookmark.id), "kept");

    // Another machine: the bookmarks arrive with their secrets.
    test::TemporarySettings otherDefaults;
    // A second service name and separate settings stand for the other machine; nothing saved
    // through the fixture's keychain can be found here.
    const KeychainService otherKeychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    AppState other(otherKeychain, otherDefaults.settings());
    const auto demoCount = other.bookmarks().size();
    other.importEncryptedChest(archive, "pass");
    // The demo bookmarks in the archive have the same identifiers as those already here and are
    // replaced in place, so only "round-trip" adds to the count: 3 + 1 = 4.
    EXPECT_EQ(other.bookmarks().size(), demoCount + 1);
    EXPECT_EQ(otherKeychain.loadSecret(bookmark.id), "kept");
}

TEST_F(AppStateArchive, AFailedDecryptChangesNothing)
{
    AppState state(keychain, defaults.settings());
    const auto archive = state.exportEncryptedChest("pass");
    const auto before = state.bookmarks();
    EXPECT_THROW(state.importEncryptedChest(archive, "nope"), ChestCryptoEngine::ChestCryptoError);
    // Bytes that are no archive raise the same error type as a wrong password, so callers have one
    // type to catch.
    EXPECT_THROW(state.importEncryptedChest(ByteBuffer{'{', '}'}, "pass"), ChestCryptoEngine::ChestCryptoError);
    EXPECT_EQ(state.bookmarks(), before);
    // Neither start-up nor the export writes the list, so the key would exist here only if a
    // failed import had stored something.
    EXPECT_FALSE(defaults.settings().contains(AppState::bookmarksKey));
}

// What an export and an import do while the keyring cannot be reached or is
// locked. Runs in a fresh process (libsecret keeps its bus connection for the
// life of a process); prints what went wrong and returns 1.
enum class Keyring { stopped, locked };

int archiveWithAnUnreadableKeyring(Keyring keyring)
{
    test::ChildChecks checks;
    // True only for a KeychainError with the expected opening words. The code that follows them is
    // not compared; an operation that succeeds or throws something else gives false.
    const auto failsWithTheKeychainError = [](const auto& operation) {
        try {
            operation();
        } catch (const KeychainService::KeychainError& error) {
            return std::string(error.what()).starts_with("The system keyring refused the operation (code ");
        } catch (...) {
        }
        return false;
    };
    // Declared outside the inner block so that the private service outlives the keychain and the
    // state that talk to it.
    std::optional<test::PrivateSecretService> secretService;
    if (keyring == Keyring::stopped) {
        // Set before any keychain is used, because the first connection is the one the process
        // keeps. The final 1 overwrites the inherited address.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillmark-bus", 1);
    } else {
        secretService.emplace();
        if (!secretService->started()) {
            std::fputs("no private Secret Service\n", stderr);
            return 1;
        }
    }
    {
        const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
        test::TemporarySettings defaults;
        AppState state(keychain, defaults.settings());
        const auto withSecret = s3Bookmark("with");
        if (keyring == Keyring::locked) {
            state.saveBookmark(withSecret, std::string("s3cr3t"));
            checks.check(
                ChestCryptoEngine::decrypt(state.exportEncryptedChest("pass"), "pass").secretsByBookmarkID.size() == 1,
                "an unlocked keyring exports the secret");
            secretService->lockLoginKeyring();
        } else {
            // A secret could not be saved without a keyring, so the bookmark goes in alone; the
            // export must still fail, as it cannot tell whether a secret exists.
            state.saveBookmark(withSecret, std::nullopt);
        }
        // No archive that passes for whole while it lacks a secret.
        checks.check(failsWithTheKeychainError([&] { state.exportEncryptedChest("pass"); }),
                     "the export fails with the keychain error");

        // Built with the engine directly, since exportEncryptedChest fails in this state. It
        // carries a secret, so the import has to write to the keyring.
        const auto archive = ChestCryptoEngine::encrypt(
            ChestCryptoEngine::ChestPayload{Date::now(), {withSecret}, {{withSecret.id.uuidString(), "n3w"}}}, "pass");
        checks.check(failsWithTheKeychainError([&] { state.importEncryptedChest(archive, "pass"); }),
                     "the import fails with the keychain error");
    }
    return checks.exitCode();
}

TEST(AppStateArchiveWithAStoppedSecretService, ExportAndImportFailWithTheKeychainError)
{
    // This style runs the test binary again for the child instead of only forking, so no keyring
    // connection is inherited from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever the child prints; only the exit code decides.
    EXPECT_EXIT(std::exit(archiveWithAnUnreadableKeyring(Keyring::stopped)), ::testing::ExitedWithCode(0), "");
}

TEST(AppStateArchiveWithALockedKeyring, ExportAndImportFailWithTheKeychainError)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(archiveWithAnUnreadableKeyring(Keyring::locked)), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quillmark
