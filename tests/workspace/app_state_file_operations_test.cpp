/*
 * Checks creating folders, deleting items and making presigned links in a workspace whose left
 * pane shows a demo bucket and whose right pane shows a local folder. Each operation is a
 * coroutine that QCoro::waitFor runs to its end before the test looks at the disk or demo store,
 * the pane's rows and the number of clients made. Creating and deleting report a failure as the
 * pane's error text and reload the pane only on success. A failed link request instead throws out
 * of its task and leaves the pane alone.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <QCoroTask>
#include <QSignalSpy>

#include "support/qt/gated_workspace.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::lists;

using AppStateFileOperations = test::GatedWorkspace;

// Takes the task by value and moves it on, because a QCoro task cannot be copied. The second half
// of the settled pair is the error text, which is empty when the task succeeded.
template <typename T> std::string failureOf(QCoro::Task<T> task)
{
    return QCoro::waitFor(test::settled(std::move(task))).second;
}

TEST_F(AppStateFileOperations, CreateFolderTrimsSlashesAndSpacesOnlyAndReloadsThePane)
{
    struct Case {
        std::string paneFolder;
        std::string typed;
        fs::path made;
        std::string listed; // the row the reloaded pane shows
    };
    // Slashes and spaces go from both ends, so " Reports/ " becomes "Reports", and "/docs" and
    // "/docs/" lead to the same kind of path. Tabs and newlines are part of the name and stay. For
    // "/a/b/" the pane lists "a", because it shows one level and "b" lies below it.
    for (const auto& [paneFolder, typed, made, listed] : std::vector<Case>{
             {"/docs", " Reports/ ", "docs/Reports", "Reports"},
             {"/", " Reports/ ", "Reports", "Reports"},
             {"/docs/", "/a/b/", "docs/a/b", "a"}, // inner slashes make nested folders
             {"/", "\tTabbed\n", "\tTabbed\n", "\tTabbed\n"},
         }) {
        state->rightPane().setCurrentPath(paneFolder);
        QCoro::waitFor(state->createFolder(typed, PaneSide::right));
        EXPECT_TRUE(fs::is_directory(diskRoot.path() / made)) << typed;
        EXPECT_TRUE(lists(state->rightPane(), listed)) << typed;
        EXPECT_EQ(state->rightPane().errorMessage(), std::nullopt);
    }
}

TEST_F(AppStateFileOperations, CreateFolderInTheDemoBucketMakesAFolderPath)
{
    state->leftPane().setCurrentPath("/docs");
    QCoro::waitFor(state->createFolder(" Reports/ ", PaneSide::left));
    // Read from the store itself and not from the pane, so the test sees what was made. A bucket
    // has no real directories; the folder is an entry whose path ends in a slash.
    const auto rows = store.list(test::demoProfile, "/docs/");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path(), "/docs/Reports/");
    EXPECT_TRUE(rows[0].isDirectory());
}

TEST_F(AppStateFileOperations, NothingHappensForAnEmptyNameOrAPaneWithoutABookmark)
{
    // The signal fires when a load starts and again when it ends, so a count of zero shows that no
    // load was even begun.
    QSignalSpy loads(&state->rightPane(), &PaneState::isLoadingChanged);
    // The last name consists of nothing but trimmed characters, so it ends up as empty as the
    // first.
    for (const auto* typed : {"", "   ", " / // "}) {
        QCoro::waitFor(state->createFolder(typed, PaneSide::right));
    }
    state->rightPane().setSelectedBookmarkID(std::nullopt);
    QCoro::waitFor(state->createFolder("Reports", PaneSide::right));
    QCoro::waitFor(state->deleteItem(putLocal(diskRoot, "keep.txt", "k"), PaneSide::right));
    // The left pane does have a bookmark, so here it is the parent row itself that stops the
    // delete, not a missing connection.
    QCoro::waitFor(state->deleteItem(StorageItem::parentDirectory("/"), PaneSide::left));

    EXPECT_EQ(clientsMade.load(), 0);
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(state->rightPane().errorMessage(), std::nullopt);
    EXPECT_EQ(diskRoot.names(), std::vector<std::string>{"keep.txt"});
}

TEST_F(AppStateFileOperations, AFailedCreateShowsItsErrorInThePaneAndKeepsTheRows)
{
    // A plain file already has the name, which makes creating the directory fail on disk.
    const auto item = putLocal(diskRoot, "Reports", "a file, not a folder");
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    // Counted after the refresh, so any further listing must come from createFolder.
    const int listings = gateOf(disk).started(Operation::list);

    QCoro::waitFor(state->createFolder("Reports", PaneSide::right));
    const auto message = state->rightPane().errorMessage().value_or("");
    EXPECT_NE(message.find((diskRoot.path() / "Reports").string()), std::string::npos) << message;
    EXPECT_EQ(gateOf(disk).started(Operation::list), listings); // not reloaded
    EXPECT_TRUE(lists(state->rightPane(), "Reports"));

    // The next load clears the text.
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    EXPECT_EQ(state->rightPane().errorMessage(), std::nullopt);
}

TEST_F(AppStateFileOperations, DeleteRemovesFilesAndFoldersAndReloadsThePane)
{
    const auto file = putLocal(diskRoot, "old.txt", "o");
    putLocal(diskRoot, "folder/inside.txt", "i");
    // Built by hand because putLocal returns the row of the inner file, not of its folder. The
    // folder is not empty, so deleting it has to remove its contents too.
    const StorageItem folder(std::nullopt, "folder", "/folder/", true, false, 0, std::nullopt, std::nullopt,
                             std::nullopt);
    putLocal(diskRoot, "stays.txt", "s");
    // Loads the rows first; without them the later checks would pass even if the delete did not
    // reload the pane.
    QCoro::waitFor(state->refreshPane(PaneSide::right));

    QCoro::waitFor(state->deleteItem(file, PaneSide::right));
    EXPECT_FALSE(lists(state->rightPane(), "old.txt"));
    QCoro::waitFor(state->deleteItem(folder, PaneSide::right));
    EXPECT_FALSE(lists(state->rightPane(), "folder"));
    EXPECT_EQ(diskRoot.names(), std::vector<std::string>{"stays.txt"});
    EXPECT_TRUE(lists(state->rightPane(), "stays.txt"));
}

TEST_F(AppStateFileOperations, ARefusedDeleteShowsItsErrorAndDoesNotReload)
{
    // The row describes a file that was not written to disk, as when another program has removed
    // it since the last listing.
    const StorageItem missing(std::nullopt, "gone.txt", "/gone.txt", false, false, 1, std::nullopt, std::nullopt,
                              std::nullopt);
    QSignalSpy loads(&state->rightPane(), &PaneState::isLoadingChanged);
    QCoro::waitFor(state->deleteItem(missing, PaneSide::right));
    const auto message = state->rightPane().errorMessage().value_or("");
    EXPECT_NE(message.find((diskRoot.path() / "gone.txt").string()), std::string::npos) << message;
    EXPECT_EQ(loads.count(), 0);

    // The backend's own refusal is shown as it stands.
    QCoro::waitFor(state->deleteItem(
        StorageItem(std::nullopt, "root", "/", true, false, 0, std::nullopt, std::nullopt, std::nullopt),
        PaneSide::right));
    EXPECT_EQ(state->rightPane().errorMessage(), "The root of a local folder connection cannot be deleted.");
}

TEST_F(AppStateFileOperations, PresignedLinksCheckTheRowThenTheBookmarkThenAskAFreshClient)
{
    const auto parent = StorageItem::parentDirectory("/");
    const auto file = putLocal(diskRoot, "report.pdf", "r");
    state->rightPane().setSelectedBookmarkID(std::nullopt);
    // The row check comes first, even in a pane without a bookmark.
    EXPECT_EQ(failureOf(state->generatePresignedURL(parent, PaneSide::right, 3600)),
              "Cannot generate a presigned URL for the parent directory.");
    EXPECT_EQ(failureOf(state->generatePresignedURL(file, PaneSide::right, 3600)), "No active connection in pane.");

    EXPECT_EQ(clientsMade.load(), 0);

    // The client's own refusal is passed on unchanged; the pane stays as it was.
    state->rightPane().setSelectedBookmarkID(disk.id);
    EXPECT_EQ(failureOf(state->generatePresignedURL(file, PaneSide::right, 3600)),
              "Local folders do not support S3 presigned URLs.");
    // The request reached the client, so the refusal above is the client's and not a check made by
    // AppState.
    EXPECT_EQ(gateOf(disk).started(Operation::presign), 1);
    EXPECT_EQ(state->rightPane().errorMessage(), std::nullopt);

    const auto [link, failure] =
        QCoro::waitFor(test::settled(state->generatePresignedURL(putDemo("/docs/a.pdf", "a"), PaneSide::left, 900)));
    EXPECT_EQ(failure, "");
    EXPECT_NE(link.find("/docs/a.pdf?"), std::string::npos) << link;
    // X-Amz-Expires is the link's lifetime in seconds, so the 900 passed in, 15 minutes, must
    // arrive unchanged.
    EXPECT_NE(link.find("X-Amz-Expires=900"), std::string::npos) << link;
}

TEST_F(AppStateFileOperations, FileOperationsUseAFreshClientEachTime)
{
    QCoro::waitFor(state->refreshPane(PaneSide::right)); // caches the listing's client
    const int made = clientsMade.load();
    QCoro::waitFor(state->createFolder("New", PaneSide::right));
    QCoro::waitFor(state->deleteItem(putLocal(diskRoot, "x.txt", "x"), PaneSide::right));
    // One new client for each of the two operations. The reload after each uses the client cached
    // by the first refresh; otherwise the count would rise by 4.
    EXPECT_EQ(clientsMade.load(), made + 2);
}

} // namespace
} // namespace quillmark
