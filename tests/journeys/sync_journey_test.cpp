/*
 * Prepares a local folder and a server folder that differ in known ways, opens them in the left
 * and right pane, and lets the sync sheet make the right one match the left. The counts on the
 * sheet's pills are checked at each stage: plain comparison, mirroring switched on, after the run,
 * and after a second comparison. The end state is then read from the server and the disk, not from
 * the window. The base fixture empties the server folder afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "journeys/s3_window_journey.hpp"
#include "sheets/folder_sync_sheet.hpp"
#include "sheets/stat_pill.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/view_parts.hpp"

namespace quillmark {
namespace {

using test::textOf;

// The server client and the folder come from the base; this adds the local side and a way to list
// the server's.
class SyncJourney : public test::S3WindowJourney {
protected:
    std::vector<std::string> namesOnServer()
    {
        std::vector<std::string> names;
        for (const auto& item : server.listDirectory(folder, {})) {
            names.push_back(item.name());
        }
        // Sorted so that the comparison does not depend on the order in which the server lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TemporaryFolder local;
};

// A local folder mirrored onto a folder of the S3 server: the preview shows
// the new, the changed and the extra file, applying it leaves the two sides
// identical, and the server holds exactly the local files with their bytes.
TEST_F(SyncJourney, MirroringALocalFolderOntoS3LeavesTheServerFolderIdentical)
{
    // One file for each outcome: a.txt is equal on both sides, b.txt is missing on the server,
    // changed.txt differs in size too (23 bytes against 3), and extra.txt exists only on the
    // server.
    local.write("a.txt", "same on both sides");
    local.write("b.txt", "only on this machine");
    local.write("changed.txt", "the new, longer content");
    server.upload(test::bytesOf("same on both sides"), folder + "a.txt", std::nullopt, {});
    server.upload(test::bytesOf("old"), folder + "changed.txt", std::nullopt, {});
    server.upload(test::bytesOf("left over"), folder + "extra.txt", std::nullopt, {});

    startAndShow();
    mountLocalFolder(local.path());
    // The mounted folder is the newest bookmark. It must be in the left pane, because the counts
    // below treat left as the source: b.txt, found only there, is the new upload.
    ASSERT_EQ(appState().leftPane().selectedBookmarkID(), appState().bookmarks().back().id);
    ASSERT_EQ(appState().leftPane().items().size(), 3u);

    const auto s3 = addS3Bookmark("Journey S3", folder);
    openFromSidebar(s3.id, PaneSide::right);
    ASSERT_EQ(pane(PaneSide::right).listState(), FilePaneView::ListState::table);
    // The bookmark's initial path leads straight to the test folder, so no navigation is needed
    // before the sync.
    ASSERT_EQ(appState().rightPane().currentPath(), folder);
    ASSERT_EQ(appState().rightPane().items().size(), 3u);

    clickToolbarButton("syncAction");
    auto* sheet = qobject_cast<FolderSyncSheet*>(window().presentedSheet());
    ASSERT_NE(sheet, nullptr);
    // Used after opening, toggling, running and comparing again. It gives false after 15 seconds
    // instead of failing itself, so each caller asserts the result.
    auto idle = [&] {
        return QTest::qWaitFor(
            [&] {
                return !sheet->isAnalyzing() && !sheet->isExecuting() &&
                       test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled();
            },
            15000);
    };
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
    // extra.txt is already on the server but is not counted, since extras count only once
    // mirroring is on.
    EXPECT_EQ(test::pillTextsOf(*sheet), (QStringList{"Upload New 1", "Update 1", "Delete Extra 0", "Identical 1"}));

    // Clicked near the left edge, on the box itself: the default target is the widget's centre,
    // which in a wide checkbox can lie beyond its label, where Qt ignores the click.
    QTest::mouseClick(test::namedChild<QCheckBox>(*sheet, "mirrorToggle"), Qt::LeftButton, {},
                      QPoint(4, test::namedChild<QCheckBox>(*sheet, "mirrorToggle")->height() / 2));
    ASSERT_TRUE(sheet->mirrorDeleteExtras());
    // Nothing presses the compare button here, so the toggle alone has to bring the new counts.
    ASSERT_TRUE(idle());
    ASSERT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
    EXPECT_EQ(test::pillTextsOf(*sheet), (QStringList{"Upload New 1", "Update 1", "Delete Extra 1", "Identical 1"}));
    ASSERT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "executeButton"), Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    // One upload, one update and one deletion make three operations. The three identical files
    // afterwards are a.txt and the two that were sent.
    EXPECT_EQ(sheet->statusMessage(), "Sync complete: 3 operation(s) applied.");
    EXPECT_EQ(test::pillTextsOf(*sheet), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 3"}));

    // Compared again by the user: still nothing to do.
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "runDiffButton"), Qt::LeftButton);
    // The sheet's own counts after the run could be carried over; a fresh comparison has to arrive
    // at the same ones.
    ASSERT_TRUE(idle());
    EXPECT_EQ(test::pillTextsOf(*sheet), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 3"}));
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "closeButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 5000));

    // On the server: the extra is gone, the changed file has the new bytes.
    EXPECT_EQ(namesOnServer(), (std::vector<std::string>{"a.txt", "b.txt", "changed.txt"}));
    EXPECT_EQ(textOf(server.download(folder + "a.txt", {})), "same on both sides");
    EXPECT_EQ(textOf(server.download(folder + "b.txt", {})), "only on this machine");
    EXPECT_EQ(textOf(server.download(folder + "changed.txt", {})), "the new, longer content");
    // The local side is untouched.
    EXPECT_EQ(local.names(), (std::vector<std::string>{"a.txt", "b.txt", "changed.txt"}));
    // Checks the direction of the update: a sync the wrong way round would have left "old" here.
    EXPECT_EQ(local.read("changed.txt"), "the new, longer content");
}

} // namespace
} // namespace quillmark
