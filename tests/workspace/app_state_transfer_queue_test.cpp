/*
 * Drives the transfer queue of AppState through gates that hold a storage operation open, so that
 * a test can freeze transfers at a known point, change the limit or cancel a row, and then let
 * them finish. The copies go from the demo bucket on the left to the disk folder on the right.
 * Rows are looked up by id, since a new row takes the top of the list, and the call counts of the
 * gates show what really reached a client.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include "support/qt/gated_workspace.hpp"

// The transfer queue: how many run at once, what a cancel does to a queued
// row and to one past its commit point, and how the reloads after many
// transfers into one pane are folded together.

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::lists;

using AppStateTransferQueue = test::GatedWorkspace;

TEST_F(AppStateTransferQueue, ACancelledQueuedRowNeverStartsAndTheOthersMoveOn)
{
    state->setTransferConcurrency(1);
    gateOf(demo).hold(Operation::download);
    state->transferItem(putDemo("/first.txt", "1"), PaneSide::left, PaneSide::right);
    const auto first = newest().id;
    state->transferItem(putDemo("/second.txt", "2"), PaneSide::left, PaneSide::right);
    const auto second = newest().id;
    state->transferItem(putDemo("/third.txt", "3"), PaneSide::left, PaneSide::right);
    const auto third = newest().id;
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));
    EXPECT_EQ(rowOf(second)->status, TransferStatus::queued);

    // The first copy still holds the only slot here, so the second has made no call yet. The two
    // downloads counted below are then the first and the third.
    state->cancelTransfer(second);
    EXPECT_EQ(rowOf(second)->status, TransferStatus::cancelled);
    gateOf(demo).release();
    ASSERT_TRUE(waitForCopyShown(third, PaneSide::right, "third.txt"));
    EXPECT_EQ(rowOf(first)->status, TransferStatus::completed);
    EXPECT_EQ(rowOf(second)->status, TransferStatus::cancelled);
    EXPECT_EQ(gateOf(demo).started(Operation::download), 2);
    EXPECT_EQ(diskRoot.names(), (std::vector<std::string>{"first.txt", "third.txt"}));
}

TEST_F(AppStateTransferQueue, MoreRoomStartsQueuedTransfersAtOnceAndTheSettingIsReadAtStart)
{
    state->setTransferConcurrency(1);
    gateOf(demo).hold(Operation::download);
    for (int i = 0; i < 4; ++i) {
        state->transferItem(putDemo("/" + std::to_string(i) + ".txt", "r"), PaneSide::left, PaneSide::right);
    }
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));
    // Raising the limit has to start rows by itself, as the held download frees no slot: 3 of the
    // 4 run and 1 stays queued.
    state->setTransferConcurrency(3);
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 3));
    EXPECT_EQ(std::count_if(state->transfers().begin(), state->transfers().end(),
                            [](const TransferItem& row) { return row.status == TransferStatus::queued; }),
              1);
    // Zero is raised to 1, so the queue can't be set to a standstill.
    state->setTransferConcurrency(0);
    EXPECT_EQ(state->transferConcurrency(), 1);
    gateOf(demo).release();

    // A new AppState is built for each stored value, because the setting is read at construction.
    // Text that is no number falls back to the default.
    for (const auto& [stored, read] : std::vector<std::pair<QVariant, int>>{
             {QVariant(3), 3}, {QVariant("five"), AppState::defaultTransferConcurrency}, {QVariant(), 8}}) {
        defaults.settings().setValue(AppState::transferConcurrencyKey, stored);
        EXPECT_EQ(AppState(keychain, defaults.settings()).transferConcurrency(), read)
            << stored.toString().toStdString();
    }
}

TEST_F(AppStateTransferQueue, ACancelThatComesAfterTheFileIsInPlaceEndsTheRowCompleted)
{
    // This gate holds the upload after its work is done, so the file is already on disk when the
    // cancel arrives.
    gateOf(disk).holdAfter(Operation::upload);
    state->transferItem(putDemo("/late.txt", "late"), PaneSide::left, PaneSide::right);
    const auto id = newest().id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateOf(disk).done(Operation::upload) == 1; }, 10000));
    state->cancelTransfer(id);
    EXPECT_EQ(rowOf(id)->status, TransferStatus::cancelled); // at once, as asked
    gateOf(disk).release();
    ASSERT_TRUE(waitForCopyShown(id, PaneSide::right, "late.txt"));
    EXPECT_EQ(rowOf(id)->transferredBytes, 4);
    EXPECT_EQ(diskRoot.read("late.txt"), "late");
}

TEST_F(AppStateTransferQueue, ReloadsAfterTransfersIntoAPaneAreFoldedIntoOneAtATime)
{
    constexpr int count = 20;
    std::vector<Uuid> rows;
    gateOf(disk).hold(Operation::upload);
    for (int i = 0; i < count; ++i) {
        state->transferItem(putDemo("/r" + std::to_string(i) + ".txt", "r"), PaneSide::left, PaneSide::right);
        rows.push_back(newest().id);
    }
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, state->transferConcurrency()));
    // The first reload is held; every transfer ends meanwhile.
    gateOf(disk).hold(Operation::list);
    // The release names no operation, so the hold on listings is set again before the test next
    // waits.
    gateOf(disk).release();
    gateOf(disk).hold(Operation::list);
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::list, 1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(rows.begin(), rows.end(),
                               [&](const Uuid& id) { return rowOf(id)->status == TransferStatus::completed; });
        },
        10000));
    EXPECT_EQ(gateOf(disk).started(Operation::list), 1);

    // The held one, and one more for the transfers that ended during it,
    // after a pause that leaves the folder's server to the transfers.
    gateOf(disk).release();
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::list, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->rightPane().isLoading(); }, 10000));
    // Time for a third, unwanted reload to show itself before the count is taken.
    QTest::qWait(200);
    EXPECT_EQ(gateOf(disk).started(Operation::list), 2);
    // Folding must lose no file: the second listing began after all 20 copies had completed, so it
    // has to show each of them.
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(lists(state->rightPane(), "r" + std::to_string(i) + ".txt")) << i;
    }
}

} // namespace
} // namespace quillmark
