/*
 * Imports small SSH config files into a state and checks the number of bookmarks added, the list
 * in memory and the list in the settings. The three tests cover repeated hosts, equal names at
 * different endpoints and files that cannot be read.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/qt/temporary_settings.hpp"
#include "support/temporary_folder.hpp"

namespace quillmark {
namespace {

class AppStateSSHImport : public ::testing::Test {
protected:
    // Parses the settings afresh on each call, so it shows what was written and not what the state
    // holds.
    Json stored() { return Json::parse(defaults.settings().value(AppState::bookmarksKey).toByteArray().toStdString()); }

    const KeychainService keychain{"com.quillmark.tests.unused"};
    test::TemporarySettings defaults;
    test::TemporaryFolder folder;
};

TEST_F(AppStateSSHImport, AddsNewHostsOnceAndWritesTheList)
{
    // The host beta appears twice with the same endpoint, so three entries give two bookmarks.
    const auto config = folder.write("config", "Host alpha\n  HostName alpha.example.com\n  User ann\n"
                                               "Host beta\n  HostName beta.example.com\n"
                                               "Host beta\n  HostName beta.example.com\n");
    AppState state(keychain, defaults.settings());
    // Counts are relative, because a state without a stored list may still start with bookmarks.
    const auto before = state.bookmarks().size();
    EXPECT_EQ(state.importSSHConfig(config), 2);
    EXPECT_EQ(state.bookmarks().size(), before + 2);
    EXPECT_EQ(state.bookmarks()[before].storageProtocol, StorageProtocol::sftp);
    EXPECT_EQ(stored().size(), before + 2);

    // The same file again adds nothing, yet the list is written.
    defaults.settings().remove(AppState::bookmarksKey);
    EXPECT_EQ(state.importSSHConfig(config), 0);
    EXPECT_EQ(stored().size(), before + 2);
}

TEST_F(AppStateSSHImport, ASameNamedHostAtAnotherEndpointIsAdded)
{
    AppState state(keychain, defaults.settings());
    EXPECT_EQ(state.importSSHConfig(folder.write("one", "Host box\n  HostName one.example.com\n")), 1);
    EXPECT_EQ(state.importSSHConfig(folder.write("two", "Host box\n  HostName two.example.com\n")), 1);
}

TEST_F(AppStateSSHImport, AnUnreadableFileChangesNothing)
{
    AppState state(keychain, defaults.settings());
    const auto before = state.bookmarks();
    EXPECT_THROW(state.importSSHConfig(folder.path() / "missing"), std::filesystem::filesystem_error);
    // The byte E9 followed by a line break is not valid UTF-8, so a file that can be opened is
    // refused as well.
    EXPECT_THROW(state.importSSHConfig(folder.write("latin1", "Host caf\xE9\n")), std::filesystem::filesystem_error);
    EXPECT_EQ(state.bookmarks(), before);
    EXPECT_FALSE(defaults.settings().contains(AppState::bookmarksKey));
}

} // namespace
} // namespace quillmark
