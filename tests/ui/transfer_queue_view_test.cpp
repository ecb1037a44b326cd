/*
 * Drives the transfer drawer through real transfers and checks what its rows, header and buttons
 * show. A test starts copies through the workspace state, holds a download or upload at a gate to
 * freeze a transfer at a known point, and then reads the list model's roles or sends clicks and
 * keys to the list. New transfers take row 0, so row numbers shift with each copy, while ids stay
 * with their transfer. A gate has to be held before the copy it should catch is started, and
 * released before a test waits for that copy to complete.
 */
#include "window/transfer_queue_view.hpp"

#include <gtest/gtest.h>

#include <string>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "support/qt/gated_workspace.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "window/desktop_link_opener.hpp"
#include "window/message_box_alert_presenter.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_row_delegate.hpp"
#include "widgets/ui_colors.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

// The drawer alone over a real workspace: a demo bucket in the left pane, a
// local folder in the right one, each behind a gate the test can hold.
class TransferQueueViewTest : public test::GatedWorkspace {
protected:
    // Runs after all the members below are built. The view has to be shown at a known size because
    // clicks are aimed at row rectangles and some tests check what is visible.
    TransferQueueViewTest()
    {
        view.resize(900, 170);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    TransferListModel& model() { return *view.model(); }
    QModelIndex rowIndex(int row) { return model().index(row); }
    QString text(int row, int role = Qt::DisplayRole) { return rowIndex(row).data(role).toString(); }
    TransferStatus status(int row)
    {
        return static_cast<TransferStatus>(rowIndex(row).data(TransferListModel::statusRole).toInt());
    }
    bool cancellable(int row) { return rowIndex(row).data(TransferListModel::cancellableRole).toBool(); }
    // Asks the delegate for the places of a row's parts, using the rectangle the list itself gives
    // that row, so clicks follow the layout instead of fixed coordinates. The rectangles are in
    // viewport coordinates.
    TransferRowDelegate::Layout layoutOf(int row)
    {
        return view.rowDelegate()->layout(test::namedChild<QListView>(view, "transferList")->visualRect(rowIndex(row)));
    }
    // The click goes to the viewport, which is where an item view receives its mouse events. It
    // aims at the button's place whether or not the row offers one, so tests can also use it to
    // show that a click there does nothing.
    void clickCancel(int row)
    {
        QTest::mouseClick(test::namedChild<QListView>(view, "transferList")->viewport(), Qt::LeftButton, {},
                          layoutOf(row).cancel.center());
    }

    // Creates the file in the demo bucket, starts copying it to the right pane and returns without
    // waiting for the end. The id is taken from the newest transfer, so it has to be read before
    // another one starts.
    Uuid copyToDisk(const std::string& path, const std::string& content)
    {
        state->transferItem(putDemo(path, content), PaneSide::left, PaneSide::right);
        return newest().id;
    }
    // Copies an item that was never put in the bucket, so the transfer fails by itself, and
    // returns once it has. The failure comes before the upload, which lets this work even while
    // the disk's uploads are held.
    Uuid failedCopy()
    {
        const StorageItem missing(std::nullopt, "gone.txt", "/gone.txt", false, false, 3, std::nullopt, std::nullopt,
                                  std::nullopt);
        state->transferItem(missing, PaneSide::left, PaneSide::right);
        const auto id = newest().id;
        EXPECT_TRUE(waitForStatus(id, TransferStatus::failed));
        return id;
    }

    // Order matters here: each member is built from ones declared above it, and destruction runs
    // the other way, so the tester goes before the view and the view before the environment and
    // the services behind it.
    MessageBoxAlertPresenter alerts;
    DesktopLinkOpener links;
    AnonymousTelemetry telemetry{defaults.settings()};
    UpdateChecker updateChecker{defaults.settings(), alerts, links};
    test::ScriptedFileDialogs fileDialogs;
    WorkspaceEnvironment environment{*state, telemetry, updateChecker, fileDialogs, links};
    TransferQueueView view{environment};
    QAbstractItemModelTester tester{view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TransferQueueViewTest, WithNoTransfersTheHeaderShowsNoneAndTheDrawerSaysHowToStartOne)
{
    EXPECT_EQ(test::namedChild<QLabel>(view, "transferCount")->text(), "(0)");
    EXPECT_FALSE(test::namedChild<QToolButton>(view, "clearFinishedTransfers")->isEnabled());
    EXPECT_EQ(test::namedChild<QToolButton>(view, "clearFinishedTransfers")->text(), "Clear Finished");
    EXPECT_EQ(test::namedChild<QToolButton>(view, "clearFinishedTransfers")->toolTip(),
              "Clear completed and cancelled transfers");
    // The hint and the list take turns: with no transfers the hint is visible and the list hidden,
    // and the first transfer swaps them.
    EXPECT_TRUE(test::namedChild<QWidget>(view, "emptyState")->isVisible());
    EXPECT_FALSE(test::namedChild<QListView>(view, "transferList")->isVisible());
    QStringList lines;
    for (const auto* label : test::namedChild<QWidget>(view, "emptyState")->findChildren<QLabel*>()) {
        lines.append(label->text());
    }
    EXPECT_EQ(lines, (QStringList{"No transfers yet", "Double-click a file or drag files from the file manager into "
                                                      "either pane to start transferring."}));
    EXPECT_TRUE(test::untranslatedTexts(&view).isEmpty()) << test::untranslatedTexts(&view).join("\n").toStdString();
    test::grabInBothPalettes(&view, "transfer-drawer-empty");
}

TEST_F(TransferQueueViewTest, ARowAppearsAtTheTopAndItsProgressAndSpeedChangeInPlace)
{
    // The spies are set up before the first copy, so the reset count at the end of the test covers
    // both transfers from insertion to completion.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model(), &QAbstractItemModel::dataChanged);
    gateOf(disk).hold(Operation::upload);
    const std::string content(1001, 'x');
    copyToDisk("/docs/report.txt", content);

    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(text(0), "report.txt");
    EXPECT_EQ(text(0, TransferListModel::routeRole), "Demo:/docs/report.txt → Disk:/report.txt");
    EXPECT_EQ(text(0, TransferListModel::statusWordRole), "Transferring");
    // A dash stands in for the speed until progress has been reported.
    EXPECT_EQ(text(0, TransferListModel::speedRole), "—");
    EXPECT_EQ(text(0, TransferListModel::directionSymbolRole), "arrow.down.circle.fill");
    EXPECT_TRUE(cancellable(0));
    EXPECT_EQ(test::namedChild<QLabel>(view, "transferCount")->text(), "(1)");
    EXPECT_TRUE(test::namedChild<QToolButton>(view, "clearFinishedTransfers")->isEnabled());
    EXPECT_TRUE(test::namedChild<QListView>(view, "transferList")->isVisible());

    // Held in the upload: half of it counts as moved.
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() >= 1; }));
    // The size is odd on purpose of the arithmetic: half of 1001 bytes in whole numbers is 500, so
    // the expected progress is 500/1001, a little under one half.
    EXPECT_DOUBLE_EQ(rowIndex(0).data(TransferListModel::progressRole).toDouble(), 500.0 / 1001.0);
    EXPECT_NE(text(0, TransferListModel::speedRole), "—");
    EXPECT_TRUE(text(0, TransferListModel::speedRole).endsWith("/s"));

    // A newer transfer goes on top; the held one's completion changes its
    // own row, now the second.
    copyToDisk("/b.txt", "b");
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(text(0), "b.txt");
    // Drops the changes seen so far, so the loop below looks only at those sent from the release
    // onwards.
    changed.clear();
    gateOf(disk).release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(1) == TransferStatus::completed; }));
    EXPECT_EQ(text(1, TransferListModel::statusWordRole), "Completed");
    EXPECT_DOUBLE_EQ(rowIndex(1).data(TransferListModel::progressRole).toDouble(), 1.0);
    EXPECT_FALSE(cancellable(1));
    for (const auto& change : changed) {
        // The first two arguments of dataChanged are the top left and bottom right index; when
        // they are equal, the change covers a single row.
        const auto topLeft = change.at(0).value<QModelIndex>();
        EXPECT_EQ(topLeft, change.at(1).value<QModelIndex>()) << "one row per change";
    }
    EXPECT_EQ(resets.count(), 0);
    // Lets the second copy finish too, so no transfer is still under way when the fixture is torn
    // down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(0) == TransferStatus::completed; }));
}

TEST_F(TransferQueueViewTest, TheCancelButtonStopsAHeldTransferAndLeavesAGreyRowWithoutIt)
{
    gateOf(demo).hold(Operation::download);
    copyToDisk("/held.txt", "held");
    // Waits until the download has really begun, so the cancel below hits a transfer in progress
    // and not one about to start.
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));

    // A click beside the button does nothing.
    QTest::mouseClick(test::namedChild<QListView>(view, "transferList")->viewport(), Qt::LeftButton, {},
                      layoutOf(0).status.center());
    EXPECT_EQ(status(0), TransferStatus::running);

    clickCancel(0);
    // The status changes with the click, before the held download has stopped.
    EXPECT_EQ(status(0), TransferStatus::cancelled);
    EXPECT_EQ(text(0, TransferListModel::statusWordRole), "Cancelled");
    EXPECT_FALSE(cancellable(0));
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 1));
    // Checked again after the download has stopped, because its late ending must not turn the
    // cancelled row into a failed or completed one.
    EXPECT_EQ(status(0), TransferStatus::cancelled);

    // Where the button was, a click does nothing now.
    QTest::qWait(50);
    clickCancel(0);
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(status(0), TransferStatus::cancelled);
}

TEST_F(TransferQueueViewTest, QueuedRowsShowTheirWordAndTheirCancelButtonStopsThemBeforeTheyStart)
{
    // With one slot, the first copy occupies it at the gate and the two after it stay queued. The
    // limit is set before any copy starts.
    state->setTransferConcurrency(1);
    gateOf(demo).hold(Operation::download);
    copyToDisk("/running.txt", "r");
    copyToDisk("/waiting.txt", "w");
    copyToDisk("/last.txt", "l");
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(text(0), "last.txt");
    // Newest first, the rows are last.txt, waiting.txt and running.txt, so rows 0 and 1 are the
    // queued ones.
    for (const int row : {0, 1}) {
        EXPECT_EQ(status(row), TransferStatus::queued);
        EXPECT_EQ(text(row, TransferListModel::statusWordRole), "Queued");
        EXPECT_TRUE(cancellable(row));
    }
    EXPECT_EQ(text(2, TransferListModel::statusWordRole), "Transferring");
    test::grabInBothPalettes(&view, "transfer-drawer-queued");

    clickCancel(1);
    EXPECT_EQ(status(1), TransferStatus::cancelled);
    EXPECT_FALSE(cancellable(1));
    gateOf(demo).release();
    // Only one transfer runs at a time, so last.txt can complete only after running.txt has given
    // up the slot; waiting on row 0 therefore covers row 2 as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(0) == TransferStatus::completed; }, 10000));
    EXPECT_EQ(status(2), TransferStatus::completed);
    EXPECT_EQ(status(1), TransferStatus::cancelled);
    // Three copies were requested but only two downloads started, which shows that waiting.txt was
    // cancelled before it touched the storage.
    EXPECT_EQ(gateOf(demo).started(Operation::download), 2);
    EXPECT_FALSE(std::filesystem::exists(diskRoot.path() / "waiting.txt"));
}

TEST_F(TransferQueueViewTest, ClearingKeepsTheFailedAndRunningRows)
{
    const auto completed = copyToDisk("/done.txt", "d");
    ASSERT_TRUE(waitForCopyShown(completed, PaneSide::right, "done.txt"));
    const auto failed = failedCopy();
    // Held only now, after the first copy has completed and the second has failed, so the gate
    // catches just the two copies that follow.
    gateOf(demo).hold(Operation::download);
    state->cancelTransfer(copyToDisk("/cancel.txt", "c"));
    const auto running = copyToDisk("/running.txt", "r");
    // The cancelled download has to wind down first, so that nothing but the clearing changes the
    // rows afterwards.
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 1));
    ASSERT_EQ(model().rowCount(), 4);
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model(), &QAbstractItemModel::rowsRemoved);

    QTest::mouseClick(test::namedChild<QToolButton>(view, "clearFinishedTransfers"), Qt::LeftButton);
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(text(0), "running.txt");
    EXPECT_EQ(text(1), "gone.txt");
    EXPECT_EQ(text(1, TransferListModel::statusWordRole), "Failed");
    // From the top the rows were running, cancelled, failed and completed. The two that go, rows 1
    // and 3, are not adjacent, so they are removed in two steps.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(test::namedChild<QLabel>(view, "transferCount")->text(), "(2)");

    // Only running rows: the button is enabled and clears nothing.
    state->clearCompletedTransfers();
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_TRUE(test::namedChild<QToolButton>(view, "clearFinishedTransfers")->isEnabled());
    gateOf(demo).release();
    ASSERT_TRUE(waitForCopyShown(running, PaneSide::right, "running.txt"));
    // The failed transfer is still in the workspace after both clearings, not just in the list.
    EXPECT_TRUE(rowOf(failed));
}

TEST_F(TransferQueueViewTest, MixedStatusesShowTheirWordsIconsAndColours)
{
    const auto completed = copyToDisk("/photos/beach.jpg", "sun");
    ASSERT_TRUE(waitForCopyShown(completed, PaneSide::right, "beach.jpg"));
    failedCopy();
    // Between two local folders: server to server.
    state->rightPane().setSelectedBookmarkID(other.id);
    state->leftPane().setSelectedBookmarkID(disk.id);
    gateOf(other).hold(Operation::upload);
    state->transferItem(putLocal(diskRoot, "notes.md", "n"), PaneSide::left, PaneSide::right);
    const auto running = newest().id;
    // The running copy must be past its download before the disk's downloads are held below, or it
    // would be caught there and not at the upload.
    ASSERT_TRUE(waitForCalls(gateOf(other), Operation::upload, 1));
    gateOf(disk).hold(Operation::download);
    state->transferItem(putLocal(diskRoot, "cancelled.bin", "c"), PaneSide::left, PaneSide::right);
    state->cancelTransfer(newest().id);
    ASSERT_TRUE(waitForStops(gateOf(disk), Operation::download, 1));

    // Top to bottom: cancelled, running, failed, completed.
    ASSERT_EQ(model().rowCount(), 4);
    // The symbol goes by the two ends of the transfer and not by its status: copies from the
    // bucket to disk have the down arrow, and those between two local folders the two-way arrow.
    const struct {
        const char* word;
        const char* symbol;
        bool cancel;
    } expected[] = {
        {"Cancelled", "arrow.left.arrow.right.circle.fill", false},
        {"Transferring", "arrow.left.arrow.right.circle.fill", true},
        {"Failed", "arrow.down.circle.fill", false},
        {"Completed", "arrow.down.circle.fill", false},
    };
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(text(row, TransferListModel::statusWordRole), expected[row].word) << row;
        EXPECT_EQ(text(row, TransferListModel::directionSymbolRole), expected[row].symbol) << row;
        EXPECT_EQ(cancellable(row), expected[row].cancel) << row;
    }
    EXPECT_TRUE(test::untranslatedTexts(&view).isEmpty()) << test::untranslatedTexts(&view).join("\n").toStdString();
    test::grabInBothPalettes(&view, "transfer-drawer-mixed");
    gateOf(other).release();
    ASSERT_TRUE(waitForStatus(running, TransferStatus::completed));
}

TEST_F(TransferQueueViewTest, ALongNameOrRouteIsCutAndTheFixedPartsKeepTheirPlaces)
{
    copyToDisk("/short.txt", "s");
    // Changed after short.txt was started, so only the second copy gets the long destination in
    // its route.
    state->rightPane().setCurrentPath("/" + std::string(20, 'd') + "/deeper/and/deeper/still/");
    const std::string longName = "a-very-long-file-name-that-goes-on-and-on-" + std::string(80, 'x') + ".tar.gz";
    copyToDisk("/" + std::string(30, 'f') + "/" + longName, "l");
    // Only the layout is compared here, so the wait accepts a failed copy as well as a completed
    // one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return status(0) != TransferStatus::running && status(1) != TransferStatus::running; }));

    const auto longRow = layoutOf(0);
    const auto shortRow = layoutOf(1);
    // Equal left edges in both rows show that a long name or route does not push the fixed columns
    // aside.
    for (const auto& [part, longRect, shortRect] :
         {std::tuple{"progress", longRow.progress, shortRow.progress},
          std::tuple{"speed", longRow.speed, shortRow.speed}, std::tuple{"status", longRow.status, shortRow.status}}) {
        EXPECT_EQ(longRect.x(), shortRect.x()) << part;
        EXPECT_LE(longRect.right(), test::namedChild<QListView>(view, "transferList")->viewport()->width()) << part;
    }
    EXPECT_EQ(longRow.progress.width(), TransferRowDelegate::progressWidth);
    EXPECT_EQ(longRow.speed.width(), TransferRowDelegate::speedWidth);
    EXPECT_EQ(longRow.status.width(), TransferRowDelegate::statusWidth);
    EXPECT_LT(longRow.name.right(), longRow.progress.left());
    EXPECT_GE(longRow.name.width(), TransferRowDelegate::nameMinimumWidth);

    // However narrow the drawer, the name keeps its least width.
    const auto narrow = view.rowDelegate()->layout(QRect(0, 0, 400, 40));
    EXPECT_EQ(narrow.name.width(), TransferRowDelegate::nameMinimumWidth);
    test::grabInBothPalettes(&view, "transfer-drawer-long-names");
}

TEST_F(TransferQueueViewTest, AFailedRowTellsItsReasonInItsTooltipAndAccessibleDescription)
{
    const auto failed = failedCopy();
    // The reason is read from the workspace's own record of the transfer, and the tooltip and the
    // accessible description must both repeat it word for word.
    const auto error = test::rowOf(*state, failed)->errorMessage;
    ASSERT_TRUE(error && !error->empty());
    EXPECT_EQ(text(0, Qt::ToolTipRole).toStdString(), *error);
    EXPECT_EQ(text(0, Qt::AccessibleDescriptionRole).toStdString(), *error);
    EXPECT_EQ(text(0, TransferListModel::statusWordRole), "Failed") << "the row itself still shows only the word";

    // A screen reader reads the same from the list's own row.
    auto* list = QAccessible::queryAccessibleInterface(test::namedChild<QListView>(view, "transferList"));
    ASSERT_NE(list, nullptr);
    bool found = false;
    for (int child = 0; child < list->childCount(); ++child) {
        // The child is found by its accessible name instead of its position, and the flag makes
        // the test fail if no child matches.
        if (list->child(child)->text(QAccessible::Name) == "gone.txt") {
            EXPECT_EQ(list->child(child)->text(QAccessible::Description).toStdString(), *error);
            found = true;
        }
    }
    EXPECT_TRUE(found);

    gateOf(disk).hold(Operation::upload);
    copyToDisk("/held.txt", "held");
    // The new copy has taken row 0 and moved the failed one down to row 1.
    EXPECT_TRUE(text(0, Qt::ToolTipRole).isEmpty()) << "an active transfer has no reason to tell";
    gateOf(disk).release();
}

TEST_F(TransferQueueViewTest, ReturnOrSpaceOnTheFocusedRowWorksItsCancelButton)
{
    // Rows, newest first: a held transfer, a failed one, and a second held one.
    gateOf(disk).hold(Operation::upload);
    const auto first = copyToDisk("/first.txt", "first");
    failedCopy();
    const auto second = copyToDisk("/second.txt", "second");
    ASSERT_EQ(model().rowCount(), 3);
    // Key presses need a focused list, and a widget only has focus while its window is active.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    test::namedChild<QListView>(view, "transferList")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::namedChild<QListView>(view, "transferList")->hasFocus());

    // Each step goes on from the row the one before it left focused, starting at row 0 through
    // Home. Cancelling keeps a row in the list, so the row numbers hold from step to step.
    const struct {
        std::vector<Qt::Key> keys;
        int focusedRow;
        std::optional<Uuid> cancelled;
    } steps[] = {
        {{Qt::Key_Home, Qt::Key_Return}, 0, second},
        {{Qt::Key_Down}, 1, std::nullopt},
        {{Qt::Key_Space}, 1, std::nullopt}, // the failed row has no button
        {{Qt::Key_Down, Qt::Key_Space}, 2, first},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.focusedRow);
        for (const auto key : step.keys) {
            QTest::keyClick(test::namedChild<QListView>(view, "transferList"), key);
        }
        EXPECT_EQ(test::namedChild<QListView>(view, "transferList")->currentIndex().row(), step.focusedRow);
        if (step.cancelled) {
            EXPECT_TRUE(waitForStatus(*step.cancelled, TransferStatus::cancelled));
        }
    }
    // Space on the failed row must have left it as it was.
    EXPECT_EQ(status(1), TransferStatus::failed);
    gateOf(disk).release();
    test::grabInBothPalettes(&view, "transfer-drawer-focused-row");
}

} // namespace
} // namespace quillmark
