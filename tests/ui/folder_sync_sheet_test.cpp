/*
 * Drives the folder sync sheet through its widgets and checks the plan it shows, when that plan
 * may run, and what running it does to the target folder. The fixture fills both sides with a few
 * small files, and the helpers open the sheet, wait for it to settle and read its table.
 * Comparisons run asynchronously, so tests hold a client's gate to freeze one midway, check the
 * sheet, then release the gate and wait. A hold must be set before the action that starts the
 * work, or the work may finish before the checks. Pane changes go through the shared workspace
 * state, which the sheet reads when it compares or executes.
 */
#include "sheets/folder_sync_sheet.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QCheckBox>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "sheets/stat_pill.hpp"
#include "storage/byte_count_formatter.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/ui/marking_translator.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_environment.hpp"
#include "support/ui/view_parts.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"

// The sync sheet over a demo bucket (the left pane, the source) and a local
// folder (the right pane, the target), with listings the tests can hold open.

namespace quillmark {
namespace {

const QString selectBoth = "Select both Left (Source) and Right (Target) connections first.";
const QString stalePlan =
    "The panes no longer show the folders this comparison was made for. Compare them again before syncing.";

// One line of the plan table as the user reads it. The defaulted equality and the stream operator
// let GoogleTest compare whole tables and print the rows that differ.
struct Row {
    std::string action;
    std::string path;
    std::string reason;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.action << " | " << row.path << " | " << row.reason;
}

class FolderSyncSheetTest : public test::GatedWorkspace {
protected:
    // With mirror mode off these files give one upload, one update and one identical file, and
    // extra.txt is left out of the plan. With mirror mode on, extra.txt becomes the single
    // deletion. Most expected counts below come from this set.
    FolderSyncSheetTest()
    {
        // Source: a.txt is new, same.txt is the same size on both sides,
        // grown.txt changed; the target also holds extra.txt.
        putDemo("/a.txt", "new file");
        putDemo("/same.txt", "12345");
        putDemo("/grown.txt", "grown content");
        putLocal(diskRoot, "same.txt", "abcde");
        putLocal(diskRoot, "grown.txt", "old");
        putLocal(diskRoot, "extra.txt", "only in target");
    }
    // The order matters: a gate still held would keep a comparison waiting, so the gates open
    // first, then the sheet gets up to ten seconds to finish, and only then is it destroyed. The
    // base class, which owns the workspace state, is torn down after this body.
    ~FolderSyncSheetTest() override
    {
        for (const auto& [id, gate] : clients) {
            gate->release();
        }
        // Comparisons still running end before the workspace goes.
        if (sheet) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !sheet->isAnalyzing() && !sheet->isExecuting(); }, 10000));
        }
        sheet.reset();
    }

    // Returns without waiting: the sheet starts its first comparison by itself on opening. Panes,
    // holds and translators that this comparison should meet must be set up before the call.
    FolderSyncSheet& open()
    {
        sheet = std::make_unique<FolderSyncSheet>(views.environment());
        sheet->show();
        return *sheet;
    }
    // For tests that need a finished comparison as their starting point. If none was made, the
    // failure prints the sheet's own error message.
    FolderSyncSheet& openWithPlan()
    {
        open();
        EXPECT_TRUE(waitUntilIdle());
        EXPECT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
        return *sheet;
    }
    // Idle means that no comparison and no sync runs and that the compare button is enabled again.
    // It says nothing about success: a failed comparison is idle too. Returns false after ten
    // seconds, for example when a gate is still held.
    bool waitUntilIdle()
    {
        return QTest::qWaitFor(
            [this] {
                return !sheet->isAnalyzing() && !sheet->isExecuting() &&
                       test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled();
            },
            10000);
    }
    // Reads the first three columns through the model's display data, so the result holds the
    // visible texts in the visible order.
    std::vector<Row> rows() const
    {
        std::vector<Row> shown;
        const auto* model = test::namedChild<QTableView>(*sheet, "planTable")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            auto cell = [&](int column) { return model->index(row, column).data().toString().toStdString(); };
            shown.push_back({cell(0), cell(1), cell(2)});
        }
        return shown;
    }
    QStringList pillTexts() const { return test::pillTextsOf(*sheet); }
    void toggleMirror() { QTest::mouseClick(test::namedChild<QCheckBox>(*sheet, "mirrorToggle"), Qt::LeftButton); }

    // The views come before the sheet, so the environment handed to the sheet is destroyed after
    // it.
    test::ViewEnvironment views{*state, defaults.settings()};
    std::unique_ptr<FolderSyncSheet> sheet;
};

TEST_F(FolderSyncSheetTest, ThePillTitlesComeFromTheCatalogue)
{
    // Installed before the sheet is built, so that its texts are looked up while the translator is
    // active. A title without the brackets would be one that bypassed the catalogue; the counts
    // stay outside them.
    const test::MarkingTranslator marking;
    openWithPlan();
    EXPECT_EQ(pillTexts(), (QStringList{"⟦Upload New⟧ 1", "⟦Update⟧ 1", "⟦Delete Extra⟧ 0", "⟦Identical⟧ 1"}));
}

TEST_F(FolderSyncSheetTest, ComparesOnOpeningAndShowsTheRouteCountsTotalAndPlan)
{
    // Held before opening, because the comparison starts on its own and could otherwise end before
    // the checks on the progress area.
    gateOf(demo).hold(Operation::list);
    open();
    EXPECT_EQ(sheet->width(), FolderSyncSheet::sheetWidth);
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "sourceRoute")->text(), "Demo : /");
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "targetRoute")->text(), "Disk : /");
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::list, 1));
    // The first comparison runs: only its progress shows.
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    test::grabInBothPalettes(sheet.get(), "folder-sync-comparing");

    gateOf(demo).release();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(sheet->summary().has_value()) << sheet->errorMessage().value_or("").toStdString();
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());
    EXPECT_EQ(pillTexts(), (QStringList{"Upload New 1", "Update 1", "Delete Extra 0", "Identical 1"}));
    // Only the files to be copied count: a.txt with 8 bytes and grown.txt with 13 make 21. The
    // identical file adds nothing.
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "transferTotalLabel")->text().toStdString(),
              "Transfer: " + ByteCountFormatter::fileStyle(8 + 13));
    // The rows come in path order, not grouped by action. The file extra.txt has no row, since
    // mirror mode is off.
    EXPECT_EQ(rows(), (std::vector<Row>{
                          {"Upload New", "a.txt", "Missing in target"},
                          {"Update Target", "grown.txt", "Size changed (3 bytes → 13 bytes)"},
                          {"Identical", "same.txt", "Up to date"},
                      }));
    EXPECT_EQ(test::namedChild<QTableView>(*sheet, "planTable")->height(), FolderSyncSheet::tableHeight);
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_EQ(test::untranslatedTexts(sheet.get()), QStringList());
    test::grabInBothPalettes(sheet.get(), "folder-sync-plan");
}

TEST_F(FolderSyncSheetTest, MirrorModeComparesAgainKeepingTheTableAndPlansTheDeletion)
{
    openWithPlan();
    gateOf(demo).hold(Operation::list);
    toggleMirror();
    // The calls add up over the test: the first listing came from opening the sheet, the second
    // from the toggle.
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::list, 2));
    EXPECT_TRUE(sheet->mirrorDeleteExtras());
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    // The old plan stays readable while the new comparison runs, which is why the progress area
    // stays hidden, but neither button can be pressed.
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());

    gateOf(demo).release();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(pillTexts(), (QStringList{"Upload New 1", "Update 1", "Delete Extra 1", "Identical 1"}));
    // By path, extra.txt falls between a.txt and grown.txt, so the deletion is the second row.
    EXPECT_EQ(rows()[1], (Row{"Delete Extra", "extra.txt", "Extra file in target (Mirror Delete)"}));
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
}

// A plan may be applied only while the toggle shows the mode it was computed
// with: a failed comparison in the other mode leaves the old plan on screen,
// but not runnable.
TEST_F(FolderSyncSheetTest, ThePlanOnScreenRunsOnlyInTheMirrorModeItWasComputedWith)
{
    openWithPlan();
    // A copy, since the sheet's own summary may be replaced by later comparisons.
    const auto plainPlan = *sheet->summary();
    // No such folder exists on the disk side, so the comparison that the toggle starts fails at
    // the target listing.
    state->rightPane().setCurrentPath("/gone/");
    toggleMirror();
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(sheet->errorMessage().has_value());
    EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_EQ(sheet->summary(), plainPlan);
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());
    EXPECT_TRUE(sheet->mirrorDeleteExtras());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled())
        << "a plan without deletions would run as the mirror";
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    test::grabInBothPalettes(sheet.get(), "folder-sync-plan-error");

    // With the folder back and mirror mode still on, the new plan matches the toggle, contains the
    // deletion of extra.txt and may run.
    state->rightPane().setCurrentPath("/");
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "runDiffButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    EXPECT_EQ(sheet->summary()->deleteCount, 1);
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());

    // Turning mirror mode off: the plan that deletes no longer runs, even
    // before the new comparison ends.
    gateOf(demo).hold(Operation::list);
    toggleMirror();
    // Checked without waiting: the button has to be disabled by the toggle itself, not by the end
    // of the comparison. The click that follows must then have no effect.
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "executeButton"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isExecuting());
    gateOf(demo).release();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->summary()->deleteCount, 0);
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(diskRoot.path() / "extra.txt"));
}

// The comparison started first ends last: its result (and its error) never
// replaces that of the comparison started after it.
TEST_F(FolderSyncSheetTest, OnlyTheComparisonStartedLastSetsThePlan)
{
    openWithPlan();
    // This file gives the other folder content of its own, but none of the three source files, so
    // a comparison against it plans three uploads. That number tells its result from one made
    // against the first folder, which plans one.
    putLocal(otherRoot, "other-only.txt", "x");
    gateOf(disk).hold(Operation::list);
    toggleMirror(); // mirror on, held at the target listing
    // The second listing of this disk, after the one from opening. Waiting for it makes sure the
    // older comparison is really under way before the newer one starts.
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::list, 2));

    state->rightPane().setSelectedBookmarkID(other.id);
    toggleMirror(); // mirror off, against the other folder: not held
    // Waits for the summary and not for idleness, because the held comparison keeps the sheet busy
    // until its gate opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->summary()->uploadNewCount == 3; }, 10000));
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "targetRoute")->text(), "Other : /");
    EXPECT_TRUE(sheet->isAnalyzing()) << "the first comparison still runs";
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());

    // The older comparison now ends with a mirror plan of one upload and one deletion. The checks
    // below would see those numbers if it replaced the newer plan.
    gateOf(disk).release();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->summary()->uploadNewCount, 3);
    EXPECT_EQ(sheet->summary()->deleteCount, 0);
    EXPECT_EQ(sheet->summary()->comparedFolders->targetBookmark, other);
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());

    // An older comparison that fails after a newer one succeeded leaves no error.
    gateOf(other).hold(Operation::list);
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "runDiffButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForCalls(gateOf(other), Operation::list, 2));
    // The pane goes back to the first disk with mirror mode on, so the newer comparison can be
    // recognised by its one deletion while the older one waits on the other folder.
    state->rightPane().setSelectedBookmarkID(disk.id);
    toggleMirror();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->summary()->deleteCount == 1; }, 10000));
    // Removed while its listing is held, so that the older comparison fails once the gate opens.
    std::filesystem::remove_all(otherRoot.path());
    gateOf(other).release();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->errorMessage(), std::nullopt);
    EXPECT_EQ(sheet->summary()->deleteCount, 1);
}

TEST_F(FolderSyncSheetTest, ExecutingAppliesThePlanThenComparesAgain)
{
    openWithPlan();
    toggleMirror();
    ASSERT_TRUE(waitUntilIdle());
    // Holding the upload stops the sync before it can finish, which leaves time to see the sheet
    // in its executing state.
    gateOf(disk).hold(Operation::upload);
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "executeButton"), Qt::LeftButton);
    EXPECT_TRUE(sheet->isExecuting());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    EXPECT_TRUE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());

    gateOf(disk).release();
    // Idle here covers the sync and the comparison that follows it. The status line outlives that
    // follow-up comparison, while one started with the compare button clears it, as the end of
    // this test shows.
    ASSERT_TRUE(waitUntilIdle());
    // One upload, one update and one deletion make three; the identical file is not an operation.
    EXPECT_EQ(sheet->statusMessage(), "Sync complete: 3 operation(s) applied.");
    EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_EQ(diskRoot.names(), (std::vector<std::string>{"a.txt", "grown.txt", "same.txt"}));
    EXPECT_EQ(diskRoot.read("grown.txt"), "grown content");
    // The follow-up comparison finds both sides equal. Three files are identical and extra.txt is
    // gone, so even mirror mode has nothing to delete.
    EXPECT_EQ(pillTexts(), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 3"}));
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    test::grabInBothPalettes(sheet.get(), "folder-sync-applied");

    // Nothing left to do still reports, with the count 0.
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "executeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->statusMessage(), "Sync complete: 0 operation(s) applied.");

    // A new comparison clears the line.
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "runDiffButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->statusMessage(), std::nullopt);
}

TEST_F(FolderSyncSheetTest, APlanForFoldersThePanesLeftIsRefusedInTheRedLine)
{
    openWithPlan();
    const auto plan = *sheet->summary();
    // Moving the pane does not start a comparison, so the plan on screen still belongs to the
    // former folder when the button is clicked.
    state->rightPane().setCurrentPath("/elsewhere/");
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "executeButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sheet->errorMessage(), stalePlan);
    EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    EXPECT_EQ(sheet->summary(), plan);
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled())
        << "another attempt stays possible";
    // Nothing was applied: a.txt has not arrived and extra.txt is still there.
    EXPECT_EQ(diskRoot.names(), (std::vector<std::string>{"extra.txt", "grown.txt", "same.txt"}));
}

TEST_F(FolderSyncSheetTest, TwoEmptyFoldersShowZeroCountsAndAnEmptyTable)
{
    // Both sides are chosen before opening, so the first comparison already sees them. Nothing was
    // put below this path or into the other folder, and an empty source still has to give a plan,
    // not an error.
    state->leftPane().setCurrentPath("/empty/");
    state->rightPane().setSelectedBookmarkID(other.id);
    openWithPlan();
    EXPECT_EQ(pillTexts(), (QStringList{"Upload New 0", "Update 0", "Delete Extra 0", "Identical 0"}));
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "transferTotalLabel")->text().toStdString(),
              "Transfer: " + ByteCountFormatter::fileStyle(0));
    EXPECT_EQ(rows(), std::vector<Row>());
    test::grabInBothPalettes(sheet.get(), "folder-sync-empty");
}

TEST_F(FolderSyncSheetTest, APaneWithoutABookmarkShowsNoneAndTheWorkspaceMessage)
{
    // Without a target there is nothing to compare, so the sheet ends up with a message, no
    // summary, and only the compare button enabled.
    state->rightPane().setSelectedBookmarkID(std::nullopt);
    open();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "targetRoute")->text(), "None : /");
    EXPECT_EQ(sheet->errorMessage(), selectBoth);
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "errorLine")->text(), selectBoth);
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "summaryArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QWidget>(*sheet, "progressArea")->isVisible());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "executeButton")->isEnabled());
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "runDiffButton")->isEnabled());
    EXPECT_EQ(test::untranslatedTexts(sheet.get()), QStringList());
    test::grabInBothPalettes(sheet.get(), "folder-sync-error");
}

TEST_F(FolderSyncSheetTest, ReturnPressesNothingAndEscapeClosesWhileComparing)
{
    openWithPlan();
    // Qt makes push buttons in a dialog auto-default, and Return then presses the focused one.
    // Here that could start a sync that deletes files, so each button has to opt out.
    for (const auto* button : sheet->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    }
    test::namedChild<QPushButton>(*sheet, "executeButton")->setFocus();
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isExecuting());
    EXPECT_EQ(sheet->statusMessage(), std::nullopt);
    EXPECT_TRUE(sheet->isVisible());

    // The comparison is still held when Escape closes the sheet. The fixture's destructor opens
    // the gate and waits for the end before it deletes the sheet.
    gateOf(demo).hold(Operation::list);
    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "runDiffButton"), Qt::LeftButton);
    ASSERT_TRUE(sheet->isAnalyzing());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

// The window's toolbar button presents the sheet, window-modal, afresh each time.
TEST_F(FolderSyncSheetTest, TheToolbarPresentsAFreshSheetEachTime)
{
    test::quietLaunch(defaults.settings());
    // The application gets the fixture's gated clients through this factory, looked up by bookmark
    // id. The lookup throws for an id the fixture does not know.
    QuillmarkApp app(
        defaults.settings(), keychain, &views.dialogs,
        [this](const ConnectionBookmark& bookmark, const KeychainService&) { return clients.at(bookmark.id); });
    auto& window = app.window();
    test::namedChild<QAction>(window, "syncAction")->trigger();
    // A QPointer, because the window deletes the sheet after closing it and the pointer must then
    // read as null instead of dangling.
    QPointer<FolderSyncSheet> first = qobject_cast<FolderSyncSheet*>(window.presentedSheet());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->summary().has_value(); }, 10000));
    // Switches mirror mode on in the first sheet, so that finding it off in the second shows that
    // no state was carried over.
    QTest::mouseClick(test::namedChild<QCheckBox>(*first, "mirrorToggle"), Qt::LeftButton);
    QTest::mouseClick(test::namedChild<QPushButton>(*first, "closeButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 5000));
    EXPECT_FALSE(window.showingSyncSheet());

    test::namedChild<QAction>(window, "syncAction")->trigger();
    auto* second = qobject_cast<FolderSyncSheet*>(window.presentedSheet());
    ASSERT_NE(second, nullptr);
    // A new sheet, not the closed one shown again (its comparison may already
    // have come back, so whether it holds a summary yet is a race).
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    EXPECT_FALSE(second->mirrorDeleteExtras());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->summary().has_value(); }, 10000));
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 5000));
    EXPECT_FALSE(window.showingSyncSheet());
    QTest::qWait(50);
}

} // namespace
} // namespace quillmark
