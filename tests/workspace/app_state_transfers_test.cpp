/*
 * Runs whole transfers through AppState, as copies between panes, uploads of local files and
 * downloads to a save location, and checks the row, the stored bytes and the pane reload that
 * follow. Most tests hold a download or an upload at a gate, look at the row in that frozen state,
 * then release the gate and wait on the event loop for the end. A call on the state adds or
 * cancels a row at once, while progress and results arrive later, so the tests wait for those. The
 * last test uses a real WebDAV client against a small local server.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include "network/webdav_client.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/tiny_http_server.hpp"
#include "workspace/transfer_rules.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::lists;

// Supplies a list that already holds one completed and one failed row, for the tests on what
// cancelling and clearing do to rows that have ended.
class AppStateTransfers : public test::GatedWorkspace {
protected:
    // A copy that completed and one that failed, in that order.
    std::pair<Uuid, Uuid> finishedRows()
    {
        state->transferItem(putDemo("/done.txt", "d"), PaneSide::left, PaneSide::right);
        const auto completed = newest().id;
        // Waiting for the file to show in the pane, not just for the status, also lets the reload
        // end, so it can't disturb what the caller counts next. EXPECT is used because ASSERT
        // can't return from a function that has a result.
        EXPECT_TRUE(waitForCopyShown(completed, PaneSide::right, "done.txt"));
        // Nothing was put at this path, so the item exists only as a listing entry and its
        // download fails.
        const StorageItem missing(std::nullopt, "gone.txt", "/gone.txt", false, false, 3, std::nullopt, std::nullopt,
                                  std::nullopt);
        state->transferItem(missing, PaneSide::left, PaneSide::right);
        const auto failed = newest().id;
        EXPECT_TRUE(waitForStatus(failed, TransferStatus::failed));
        return {completed, failed};
    }
};

TEST_F(AppStateTransfers, ACopyGoesFromNewRowThroughHalfWayToCompletionAndReloadsTheTarget)
{
    // An odd size shows the rounding of the half-way update: 1001 / 2 gives 500.
    const std::string content(1001, 'x');
    const auto item = putDemo("/docs/report.txt", content);
    state->rightPane().setCurrentPath("/inbox");
    // Closed beforehand, so that finding it open below proves the transfer opened it.
    state->setIsTransferDrawerExpanded(false);
    gateOf(disk).hold(Operation::upload);
    QSignalSpy changes(state.get(), &AppState::transfersChanged);

    const auto before = Date::now();
    state->transferItem(item, PaneSide::left, PaneSide::right);
    ASSERT_EQ(state->transfers().size(), 1u);
    // A copy of the row as it was at the start. Later states have to be read again through its id.
    const auto row = newest();
    EXPECT_EQ(row.fileName, "report.txt");
    EXPECT_EQ(row.sourceDescription, "Demo:/docs/report.txt");
    EXPECT_EQ(row.destinationDescription, "Disk:/inbox/report.txt");
    EXPECT_EQ(row.direction, TransferDirection::download);
    EXPECT_EQ(row.totalBytes, 1001);
    EXPECT_EQ(row.transferredBytes, 0);
    EXPECT_EQ(row.bytesPerSecond, 0.0);
    EXPECT_EQ(row.status, TransferStatus::running);
    EXPECT_EQ(row.errorMessage, std::nullopt);
    EXPECT_GE(row.startedAt, before);
    EXPECT_LE(row.startedAt, Date::now());
    EXPECT_TRUE(state->isTransferDrawerExpanded());
    EXPECT_EQ(changes.count(), 1);

    // Held in the upload: the half-way update is in.
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));
    // The upload can be reached before the update has been handled in this thread, so the value is
    // waited for and not read straight away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(row.id)->transferredBytes == 500; }));
    EXPECT_EQ(rowOf(row.id)->totalBytes, 1001);
    EXPECT_GT(rowOf(row.id)->bytesPerSecond, 0.0);
    // The ceiling is 500 / 0.05 = 10000 bytes a second, which keeps a copy that took almost no
    // time from showing an absurd speed.
    EXPECT_LE(rowOf(row.id)->bytesPerSecond, 500 / 0.05);
    EXPECT_EQ(rowOf(row.id)->status, TransferStatus::running);

    gateOf(disk).release();
    ASSERT_TRUE(waitForCopyShown(row.id, PaneSide::right, "report.txt"));
    const auto done = *rowOf(row.id);
    EXPECT_EQ(done.totalBytes, 1001);
    EXPECT_EQ(done.transferredBytes, 1001);
    EXPECT_GT(done.bytesPerSecond, 0.0);
    // The ceiling for the whole copy is 1001 / 0.02 = 50050 bytes a second.
    EXPECT_LE(done.bytesPerSecond, 1001 / 0.02);
    EXPECT_EQ(done.errorMessage, std::nullopt);
    EXPECT_EQ(diskRoot.read("inbox/report.txt"), content);
    EXPECT_EQ(changes.count(), 3); // new row, half-way, completion
    EXPECT_EQ(state->rightPane().currentPath(), "/inbox");
}

TEST_F(AppStateTransfers, AnEmptyFileShowsOneByteAndNoSpeed)
{
    const auto item = putDemo("/empty.txt", "");
    gateOf(disk).hold(Operation::upload);
    state->transferItem(item, PaneSide::left, PaneSide::right);
    const auto id = newest().id;
    // A total of 1 for an empty file keeps a fraction of the total defined: the row goes from 0 of
    // 1 to 1 of 1, though no byte is moved.
    EXPECT_EQ(newest().totalBytes, 1);

    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));
    // Half of nothing is 0, so there is no changed value to wait for as with 500 above. The pause
    // gives an update time to arrive before the row is checked.
    QTest::qWait(20);
    EXPECT_EQ(rowOf(id)->totalBytes, 1);
    EXPECT_EQ(rowOf(id)->transferredBytes, 0);
    EXPECT_EQ(rowOf(id)->bytesPerSecond, 0.0);

    gateOf(disk).release();
    ASSERT_TRUE(waitForCopyShown(id, PaneSide::right, "empty.txt"));
    EXPECT_EQ(rowOf(id)->totalBytes, 1);
    EXPECT_EQ(rowOf(id)->transferredBytes, 1);
    EXPECT_EQ(rowOf(id)->bytesPerSecond, 0.0);
    EXPECT_EQ(diskRoot.read("empty.txt"), "");
}

TEST_F(AppStateTransfers, CopiesRunBetweenDemoAndLocalFoldersBothWaysWithTheirDirections)
{
    const auto fromDemo = putDemo("/a.txt", "from demo", "text/plain");
    const auto fromDisk = putLocal(diskRoot, "b.txt", "from disk");

    // The direction follows from the kinds of the two ends: demo to local is a download, and local
    // to demo an upload.
    state->transferItem(fromDemo, PaneSide::left, PaneSide::right);
    EXPECT_EQ(newest().direction, TransferDirection::download);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::right, "a.txt"));
    EXPECT_EQ(diskRoot.read("a.txt"), "from demo");

    state->transferItem(fromDisk, PaneSide::right, PaneSide::left);
    EXPECT_EQ(newest().direction, TransferDirection::upload);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::left, "b.txt"));
    EXPECT_EQ(demoContent("/b.txt"), "from disk");

    // Local to local, and demo to demo, are server to server.
    state->leftPane().setSelectedBookmarkID(other.id);
    state->transferItem(fromDisk, PaneSide::right, PaneSide::left);
    EXPECT_EQ(newest().direction, TransferDirection::serverToServer);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::left, "b.txt"));
    EXPECT_EQ(otherRoot.read("b.txt"), "from disk");

    state->leftPane().setSelectedBookmarkID(demo.id);
    state->rightPane().setSelectedBookmarkID(demo.id);
    // This path ends in a slash, and "/inbox" in the first test does not. In both cases the
    // destination has just one slash before the file name.
    state->rightPane().setCurrentPath("/copies/");
    state->transferItem(fromDemo, PaneSide::left, PaneSide::right);
    EXPECT_EQ(newest().direction, TransferDirection::serverToServer);
    EXPECT_EQ(newest().destinationDescription, "Demo:/copies/a.txt");
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::right, "a.txt"));
    EXPECT_EQ(demoContent("/copies/a.txt"), "from demo");
}

TEST_F(AppStateTransfers, EveryTransferMakesFreshClientsAndNeverTheListingsCachedOne)
{
    // The initial load makes the clients for the listings first, so the count taken after it grows
    // only by what the transfer and its reload make.
    QCoro::waitFor(state->bootstrapInitialLoad());
    const int afterListings = clientsMade.load();
    state->transferItem(putDemo("/c.txt", "c"), PaneSide::left, PaneSide::right);
    ASSERT_TRUE(waitForStatus(newest().id, TransferStatus::completed));
    EXPECT_EQ(clientsMade.load(), afterListings + 2); // source and target; the reload reuses the cache
}

TEST_F(AppStateTransfers, FoldersTheParentRowAndPanesWithoutABookmarkStartNothing)
{
    const StorageItem folder(std::nullopt, "docs", "/docs/", true, false, 0, std::nullopt, std::nullopt, std::nullopt);
    const auto parent = StorageItem::parentDirectory("/");
    const auto file = putDemo("/f.txt", "f");
    QSignalSpy changes(state.get(), &AppState::transfersChanged);

    // Both kinds of item are tried while the two panes still have their bookmarks, so it is the
    // item alone that stops the transfer.
    for (const auto& item : {folder, parent}) {
        state->transferItem(item, PaneSide::left, PaneSide::right);
        state->downloadItem(item, PaneSide::left, saveFolder.path() / "x");
    }
    // From here the item is a plain file and the panes are at fault: first a target without a
    // bookmark, then a source whose id is set but unknown, which must count as none.
    state->rightPane().setSelectedBookmarkID(std::nullopt);
    state->transferItem(file, PaneSide::left, PaneSide::right);
    state->uploadLocalFile(saveFolder.write("up.txt", "u"), PaneSide::right);
    state->leftPane().setSelectedBookmarkID(Uuid::generate()); // matches no bookmark
    state->downloadItem(file, PaneSide::left, saveFolder.path() / "x");

    EXPECT_TRUE(state->transfers().empty());
    // No notice and no client: the refusal comes before a row is made or a server is touched.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(clientsMade.load(), 0);
}

TEST_F(AppStateTransfers, NewestRowComesFirstAndEachUpdateFindsItsOwnRow)
{
    const auto first = putDemo("/first.txt", "1");
    const auto second = putDemo("/second.txt", "22");
    gateOf(disk).hold(Operation::upload);
    state->transferItem(first, PaneSide::left, PaneSide::right);
    const auto firstID = newest().id;
    // The first copy must be past its download before the demo gate is closed, or that hold would
    // catch it as well as the second.
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));

    gateOf(demo).hold(Operation::download);
    state->transferItem(second, PaneSide::left, PaneSide::right);
    const auto secondID = newest().id;
    ASSERT_EQ(state->transfers().size(), 2u);
    EXPECT_EQ(state->transfers()[1].id, firstID);

    // The first copy ends while the second holds the top of the list.
    gateOf(disk).release();
    ASSERT_TRUE(waitForStatus(firstID, TransferStatus::completed));
    EXPECT_EQ(state->transfers()[0].id, secondID);
    EXPECT_EQ(state->transfers()[0].status, TransferStatus::running);
    // The completion of the first copy must not land on the row at the top: the second still shows
    // 0 bytes, and the first its single one.
    EXPECT_EQ(state->transfers()[0].transferredBytes, 0);
    EXPECT_EQ(state->transfers()[1].transferredBytes, 1);

    // Clearing moves the second row; its updates still land on it.
    state->clearCompletedTransfers();
    gateOf(demo).release();
    ASSERT_TRUE(waitForCopyShown(secondID, PaneSide::right, "second.txt"));
    ASSERT_EQ(state->transfers().size(), 1u);
    EXPECT_EQ(state->transfers()[0].transferredBytes, 2);
}

TEST_F(AppStateTransfers, CancellingMarksTheRowAtOnceStopsTheRequestAndReloadsNothing)
{
    // One round is held while reading from the demo bucket, the other while writing to the disk,
    // so a cancel is tried on either side of the copy.
    for (const auto operation : {Operation::download, Operation::upload}) {
        const auto item = putDemo("/held.txt", "held");
        const auto holder = operation == Operation::download ? &gateOf(demo) : &gateOf(disk);
        holder->hold(operation);
        state->transferItem(item, PaneSide::left, PaneSide::right);
        const auto id = newest().id;
        ASSERT_TRUE(waitForCalls(*holder, operation, 1));
        // Set up before the cancel, so that a reload started by the cancel itself would be counted
        // too.
        QSignalSpy reloads(&state->rightPane(), &PaneState::isLoadingChanged);
        const int listings = gateOf(disk).started(Operation::list);

        state->cancelTransfer(id);
        EXPECT_EQ(rowOf(id)->status, TransferStatus::cancelled); // before the worker has seen it
        // Set up after the cancel, whose own notice is thus left out. The one notice awaited comes
        // when the task ends.
        QSignalSpy changes(state.get(), &AppState::transfersChanged);
        ASSERT_TRUE(waitForStops(*holder, operation, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; })); // the task's own cancellation
        EXPECT_EQ(rowOf(id)->status, TransferStatus::cancelled);
        EXPECT_EQ(rowOf(id)->errorMessage, std::nullopt);
        // A copy cancelled in its download must not go on to the upload. In the second round the
        // upload had been called before the cancel, hence 1.
        EXPECT_EQ(gateOf(disk).started(Operation::upload), operation == Operation::upload ? 1 : 0);
        EXPECT_FALSE(fs::exists(diskRoot.path() / "held.txt"));
        EXPECT_EQ(reloads.count(), 0);
        EXPECT_EQ(gateOf(disk).started(Operation::list), listings);
        // Opening the gate and removing the cancelled row leaves the second round a list and gates
        // with nothing held.
        holder->release();
        state->clearCompletedTransfers();
    }
}

TEST_F(AppStateTransfers, ClosingTheWorkspaceStopsItsTransfersAndTheirTasksEndQuietly)
{
    // The upload is held and reached first, and only then the download of the second copy, so that
    // closing meets one worker at each stage.
    gateOf(disk).hold(Operation::upload);
    state->transferItem(putDemo("/uploading.txt", "u"), PaneSide::left, PaneSide::right);
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));
    gateOf(demo).hold(Operation::download);
    state->transferItem(putDemo("/downloading.txt", "d"), PaneSide::left, PaneSide::right);
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));

    state.reset(); // waits for the workers, which the stop requests end
    EXPECT_EQ(gateOf(disk).stopped(Operation::upload), 1);
    EXPECT_EQ(gateOf(demo).stopped(Operation::download), 1);
    QTest::qWait(50); // the tasks resume and find no workspace
    // The upload was stopped before it wrote, so not even part of a file is left in the target
    // folder.
    EXPECT_EQ(diskRoot.names(), std::vector<std::string>{});
}

TEST_F(AppStateTransfers, CancellingAFinishedRowOrAnUnknownIdChangesNothing)
{
    const auto [completed, failed] = finishedRows();

    // Both rows have ended by now, so a notice counted here could only come from the three
    // cancels.
    QSignalSpy changes(state.get(), &AppState::transfersChanged);
    state->cancelTransfer(completed);
    state->cancelTransfer(failed);
    state->cancelTransfer(Uuid::generate());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(rowOf(completed)->status, TransferStatus::completed);
    EXPECT_EQ(rowOf(completed)->transferredBytes, 1);
    EXPECT_EQ(rowOf(failed)->status, TransferStatus::failed);
    // A late cancel must not wipe the reason of the failure either.
    EXPECT_EQ(rowOf(failed)->errorMessage, "Object not found: /gone.txt");
}

TEST_F(AppStateTransfers, ClearingKeepsFailedAndRunningRowsInTheirOrder)
{
    const auto [completed, failed] = finishedRows();

    gateOf(demo).hold(Operation::download);
    state->transferItem(putDemo("/cancel.txt", "c"), PaneSide::left, PaneSide::right);
    const auto cancelled = newest().id;
    state->cancelTransfer(cancelled);
    state->transferItem(putDemo("/running.txt", "r"), PaneSide::left, PaneSide::right);
    const auto running = newest().id;
    // The cancelled download has to stop before the notices are counted. The list now reads, from
    // the top, running, cancelled, failed, completed, and clearing takes out the second and the
    // fourth.
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 1));

    QSignalSpy changes(state.get(), &AppState::transfersChanged);
    state->clearCompletedTransfers();
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(state->transfers().size(), 2u);
    EXPECT_EQ(state->transfers()[0].id, running);
    EXPECT_EQ(state->transfers()[1].id, failed);
    // A lookup by id finds nothing once a row is cleared, so code that keeps an id must be ready
    // for an empty result.
    EXPECT_FALSE(rowOf(completed));
    EXPECT_FALSE(rowOf(cancelled));
    gateOf(demo).release();
    ASSERT_TRUE(waitForCopyShown(running, PaneSide::right, "running.txt"));
}

TEST_F(AppStateTransfers, AFailureShowsTheErrorsOwnTextAndReloadsNothing)
{
    QSignalSpy reloads(&state->rightPane(), &PaneState::isLoadingChanged);
    const StorageItem missing(std::nullopt, "gone.txt", "/gone.txt", false, false, 3, std::nullopt, std::nullopt,
                              std::nullopt);
    state->transferItem(missing, PaneSide::left, PaneSide::right);
    const auto notFound = newest().id;
    ASSERT_TRUE(waitForStatus(notFound, TransferStatus::failed));
    // The text comes from the storage client and stands in the row unchanged, without a prefix.
    EXPECT_EQ(rowOf(notFound)->errorMessage, "Object not found: /gone.txt");
    EXPECT_EQ(rowOf(notFound)->transferredBytes, 0);

    // A folder stands where the file would go: the file-system error names it.
    fs::create_directories(diskRoot.path() / "taken.txt");
    state->transferItem(putDemo("/taken.txt", "t"), PaneSide::left, PaneSide::right);
    const auto refused = newest().id;
    ASSERT_TRUE(waitForStatus(refused, TransferStatus::failed));
    const auto message = rowOf(refused)->errorMessage.value_or("");
    EXPECT_NE(message.find((diskRoot.path() / "taken.txt").string()), std::string::npos) << message;
    // The spy was set up before both copies, so this covers the one that failed at the source and
    // the one that failed at the target.
    EXPECT_EQ(reloads.count(), 0);
}

TEST_F(AppStateTransfers, AtMostTheSettingRunAtOnceTheRestWaitInOrderAndAListingNeverWaitsBehindThem)
{
    constexpr int count = 40;
    const int running = state->transferConcurrency();
    EXPECT_EQ(running, AppState::defaultTransferConcurrency);
    gateOf(demo).hold(Operation::download);
    std::vector<Uuid> started;
    for (int i = 0; i < count; ++i) {
        state->transferItem(putDemo("/many/" + std::to_string(i) + ".txt", "m"), PaneSide::left, PaneSide::right);
        started.push_back(newest().id);
        // The status is set within the call: the first rows up to the limit run at once, and the
        // ones after them are queued until a slot is free.
        EXPECT_EQ(newest().status, i < running ? TransferStatus::running : TransferStatus::queued) << i;
    }
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, running));
    // A pause in which a download beyond the limit would have time to start.
    QTest::qWait(50);
    EXPECT_EQ(gateOf(demo).started(Operation::download), running);

    putLocal(diskRoot, "listed.txt", "l");
    // All slots are held at this point, so a listing that needed one would wait here without end.
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    EXPECT_TRUE(lists(state->rightPane(), "listed.txt"));
    EXPECT_EQ(state->rightPane().errorMessage(), std::nullopt);

    // Each one that ends lets the oldest queued one start.
    std::vector<Uuid> runningOrder;
    // Each notice adds the rows that have left the queue since the last one. The walk goes through
    // the rows oldest first, and a row already noted is skipped, so each id is kept once, at the
    // place where it was first seen.
    QObject::connect(state.get(), &AppState::transfersChanged, state.get(), [&] {
        for (const auto& id : started) {
            if (rowOf(id)->status != TransferStatus::queued &&
                std::find(runningOrder.begin(), runningOrder.end(), id) == runningOrder.end()) {
                runningOrder.push_back(id);
            }
        }
    });
    gateOf(demo).release();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(state->transfers().begin(), state->transfers().end(),
                               [](const TransferItem& row) { return row.status == TransferStatus::completed; });
        },
        20000));
    // The rows that ran from the outset are left out, as they never waited. The rest must have
    // left the queue in the order they were started.
    EXPECT_EQ(std::vector<Uuid>(runningOrder.begin() + running, runningOrder.end()),
              std::vector<Uuid>(started.begin() + running, started.end()));
    // The 40 copies and listed.txt, 41 names in all.
    EXPECT_EQ(diskRoot.names().size(), static_cast<std::size_t>(count + 1));
}

TEST_F(AppStateTransfers, ALocalUploadReadsTheFileAndReloadsThePane)
{
    // Eight bytes with the line break, which is the total expected in the row.
    const auto file = saveFolder.write("notes.md", "# notes\n");
    state->rightPane().setCurrentPath("/docs/");
    state->uploadLocalFile(file, PaneSide::right);
    const auto row = newest();
    EXPECT_EQ(row.fileName, "notes.md");
    EXPECT_EQ(row.sourceDescription, file.string());
    EXPECT_EQ(row.destinationDescription, "Disk:/docs/notes.md");
    EXPECT_EQ(row.direction, TransferDirection::upload);
    // The size is known as soon as the row is made, before the upload has run.
    EXPECT_EQ(row.totalBytes, 8);
    EXPECT_EQ(row.status, TransferStatus::running);
    EXPECT_TRUE(state->isTransferDrawerExpanded());

    ASSERT_TRUE(waitForCopyShown(row.id, PaneSide::right, "notes.md"));
    EXPECT_EQ(rowOf(row.id)->transferredBytes, 8);
    EXPECT_EQ(diskRoot.read("docs/notes.md"), "# notes\n");

    // Into the demo bucket as well.
    state->uploadLocalFile(file, PaneSide::left);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::left, "notes.md"));
    EXPECT_EQ(demoContent("/notes.md"), "# notes\n");
}

TEST_F(AppStateTransfers, AnUnreadableLocalFileGetsARowThatFailsNamingTheFile)
{
    const auto missing = saveFolder.path() / "missing.bin";
    state->uploadLocalFile(missing, PaneSide::right);
    const auto id = newest().id;
    // The size of a missing file can't be read, so the row starts with the same total of 1 as an
    // empty file. The error comes later, through the status.
    EXPECT_EQ(newest().totalBytes, 1);
    EXPECT_EQ(newest().fileName, "missing.bin");
    ASSERT_TRUE(waitForStatus(id, TransferStatus::failed));
    const auto message = rowOf(id)->errorMessage.value_or("");
    EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    // Reading the local file comes before the upload, so the target is left alone when the read
    // fails.
    EXPECT_EQ(gateOf(disk).started(Operation::upload), 0);
}

TEST_F(AppStateTransfers, ADownloadReplacesTheSavedFileOnlyOnceItIsComplete)
{
    const auto item = putDemo("/docs/report.pdf", "new content");
    // The save location already holds a file, so the test can tell whether it is replaced too
    // early.
    const auto saveTo = saveFolder.write("report.pdf", "old content");
    QSignalSpy leftReloads(&state->leftPane(), &PaneState::isLoadingChanged);
    QSignalSpy rightReloads(&state->rightPane(), &PaneState::isLoadingChanged);
    gateOf(demo).hold(Operation::download);
    state->downloadItem(item, PaneSide::left, saveTo);
    const auto row = newest();
    EXPECT_EQ(row.fileName, "report.pdf");
    EXPECT_EQ(row.sourceDescription, "Demo:/docs/report.pdf");
    EXPECT_EQ(row.destinationDescription, saveTo.string());
    EXPECT_EQ(row.direction, TransferDirection::download);
    EXPECT_EQ(row.totalBytes, 11);

    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 1));
    // The download has begun but is held, and the old file must still be whole.
    EXPECT_EQ(saveFolder.read("report.pdf"), "old content");
    gateOf(demo).release();
    ASSERT_TRUE(waitForStatus(row.id, TransferStatus::completed));
    EXPECT_EQ(saveFolder.read("report.pdf"), "new content");
    EXPECT_EQ(rowOf(row.id)->transferredBytes, 11);
    // One name only: nothing used on the way to the final file is left beside it.
    EXPECT_EQ(saveFolder.names(), std::vector<std::string>{"report.pdf"});
    // A download changes no folder shown in a pane, so neither side reloads.
    EXPECT_EQ(leftReloads.count(), 0);
    EXPECT_EQ(rightReloads.count(), 0);
}

TEST_F(AppStateTransfers, ACancelledOrFailedDownloadLeavesTheSaveLocationAsItWas)
{
    // 64 KiB is well above the 4096 bytes allowed further down, so the write is sure to hit the
    // limit.
    const auto item = putDemo("/big.bin", std::string(64 * 1024, 'b'));
    const auto saveTo = saveFolder.write("big.bin", "old");
    gateOf(demo).hold(Operation::download);
    state->downloadItem(item, PaneSide::left, saveTo);
    const auto cancelled = newest().id;
    // Both downloads aim at the same file, so "old" has to survive a cancel as well as a failed
    // write.
    state->downloadItem(item, PaneSide::left, saveTo);
    const auto diskFull = newest().id;
    ASSERT_TRUE(waitForCalls(gateOf(demo), Operation::download, 2));
    state->cancelTransfer(cancelled);
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 1));

    // The file size limit fails the write part-way, as a full disk does.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the transfer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered. A process without privileges can't raise its hard limit
    // again, so lowering that would last for the rest of the run.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    gateOf(demo).release();
    // The result is kept and checked after the limit and the handler are restored. An ASSERT here
    // would return early and leave both changed for the tests that follow in this process.
    const bool ended = waitForStatus(diskFull, TransferStatus::failed);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended);
    const auto message = rowOf(diskFull)->errorMessage.value_or("");
    EXPECT_NE(message.find(saveTo.string()), std::string::npos) << message;

    // A folder in the way: the rename fails and the message names the place.
    const auto blocked = saveFolder.path() / "folder";
    // The inner folder gives the last check something to find: it must still be there after the
    // failed rename.
    fs::create_directories(blocked / "inside");
    state->downloadItem(item, PaneSide::left, blocked);
    const auto failed = newest().id;
    ASSERT_TRUE(waitForStatus(failed, TransferStatus::failed));
    EXPECT_NE(rowOf(failed)->errorMessage.value_or("").find(blocked.string()), std::string::npos);

    EXPECT_EQ(rowOf(cancelled)->status, TransferStatus::cancelled);
    EXPECT_EQ(saveFolder.read("big.bin"), "old");
    // Three downloads have ended without success, and no partial file of theirs remains.
    EXPECT_EQ(saveFolder.names(), (std::vector<std::string>{"big.bin", "folder"}));
    EXPECT_EQ(saveFolder.names("folder"), std::vector<std::string>{"inside"});
}

// The refusal of an object too large for a bound of 100 bytes.
std::string refusalOf(const std::string& name, const std::string& size)
{
    // The whole sentence is compared, quotation marks included, so a change to the wording or to
    // the way sizes are shown has to be made here too. The 100 bytes are fixed text and must match
    // the bound the test sets.
    return "\u201C" + name + "\u201D (" + size +
           ") is larger than the memory available for a transfer (100 bytes); Quillmark copies a file whole in "
           "memory.";
}

TEST_F(AppStateTransfers, AnObjectTooLargeForTheMemoryFailsAtOnceAndNothingIsWritten)
{
    // The margin is taken off the memory reported, so exactly 100 bytes are left for a transfer.
    state->setMemorySource([] { return TransferRules::memoryMargin + 100; });
    const std::string large(300, 'l');
    const auto fromDisk = putLocal(diskRoot, "big.bin", large);
    // Listed at 5 bytes, 300 by the time it is read.
    auto grown = putLocal(diskRoot, "grown.bin", "small");
    diskRoot.write("grown.bin", large);
    const auto fromDemo = putDemo("/remote.bin", large);
    const auto saveTo = saveFolder.write("remote.bin", "old");
    const auto localFile = saveFolder.write("upload.bin", large);

    // Four ways to meet the bound: by the listed size of a copy, by the size found on reading, by
    // the listed size of a download, and by the size of a local file.
    state->transferItem(fromDisk, PaneSide::right, PaneSide::left);
    const auto listed = newest().id;
    state->transferItem(grown, PaneSide::right, PaneSide::left);
    const auto found = newest().id;
    state->downloadItem(fromDemo, PaneSide::left, saveTo);
    const auto download = newest().id;
    state->uploadLocalFile(localFile, PaneSide::right);
    const auto upload = newest().id;

    for (const auto& [id, size] : std::vector<std::pair<Uuid, std::string>>{
             {listed, "300 bytes"}, {found, "300 bytes"}, {download, "300 bytes"}, {upload, "300 bytes"}}) {
        ASSERT_TRUE(waitForStatus(id, TransferStatus::failed));
        // The copy listed at 5 bytes reports 300 as well, so the message gives the size found and
        // not the one listed.
        EXPECT_EQ(rowOf(id)->errorMessage, refusalOf(rowOf(id)->fileName, size));
        EXPECT_EQ(rowOf(id)->transferredBytes, 0);
    }
    // The listed size refused the copy before the source was asked for a byte.
    EXPECT_EQ(gateOf(disk).started(Operation::download), 1);
    EXPECT_EQ(gateOf(demo).started(Operation::download), 0);
    EXPECT_EQ(gateOf(demo).started(Operation::upload), 0);
    EXPECT_EQ(gateOf(disk).started(Operation::upload), 0);
    // Reading an object that isn't there throws, which proves that neither copy reached the
    // bucket.
    EXPECT_THROW(demoContent("/big.bin"), StorageClientError);
    EXPECT_THROW(demoContent("/grown.bin"), StorageClientError);
    EXPECT_EQ(saveFolder.read("remote.bin"), "old");
    EXPECT_EQ(saveFolder.names(), (std::vector<std::string>{"remote.bin", "upload.bin"}));
    EXPECT_EQ(diskRoot.names(), (std::vector<std::string>{"big.bin", "grown.bin"}));

    // What fits goes through; so does everything when the memory is not known.
    state->transferItem(putLocal(diskRoot, "fits.bin", std::string(100, 'f')), PaneSide::right, PaneSide::left);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::left, "fits.bin"));
    // An empty answer turns the bound off, and the 300 bytes refused before now go through.
    state->setMemorySource([] { return std::nullopt; });
    state->transferItem(fromDisk, PaneSide::right, PaneSide::left);
    ASSERT_TRUE(waitForCopyShown(newest().id, PaneSide::left, "big.bin"));
    EXPECT_EQ(demoContent("/big.bin"), large);
}

TEST(AppStateMemoryBound, ABodyThatOutgrowsTheBoundStopsTheRequestAndWritesNothing)
{
    // A WebDAV server that announces no size and sends far more than the listing said.
    const std::string body(64 * 1024, 'g');
    // Without a Content-Length the body simply ends when the connection closes. The client can't
    // refuse it from the headers and has to notice the excess while the bytes come in.
    test::TinyHttpServer server([&](const test::TinyHttpServer::Request&, const std::atomic<bool>&) {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    });
    const ConnectionBookmark dav = test::bookmarkOf("Server", StorageProtocol::webDAV).endpoint(server.url("/dav"));
    test::TemporaryFolder diskRoot;
    const ConnectionBookmark disk = test::bookmarkOf("Disk", StorageProtocol::local).endpoint(diskRoot.path().string());
    test::TemporarySettings defaults;
    Json array = Json::array();
    // The panes are not given a bookmark in this test, so it depends on the stored order to put
    // the server on the left and the disk on the right. The array must be saved before the state
    // is built.
    for (const auto* bookmark : {&dav, &disk}) {
        array.push_back(bookmark->toJson(JsonDateEncoding::secondsSinceReferenceDate));
    }
    defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
    const KeychainService keychain{"com.quillmark.tests.unused"};
    // The factory hands out the real WebDAV client for the server and a plain folder provider for
    // the other bookmark, with no gate in between.
    AppState state(keychain, defaults.settings(),
                   [&](const ConnectionBookmark& bookmark, const KeychainService&) -> std::shared_ptr<StorageClient> {
                       if (bookmark.id == dav.id) {
                           return std::make_shared<WebDAVClient>(bookmark, "");
                       }
                       return std::make_shared<LocalFileProvider>(diskRoot.path());
                   });
    // This leaves 1000 bytes, shown as "1 KB" in the message. The listed 10 bytes pass the first
    // check, while the 65536 that are sent do not fit.
    state.setMemorySource([] { return TransferRules::memoryMargin + 1000; });

    const StorageItem listed(std::nullopt, "grows.bin", "/grows.bin", false, false, 10, std::nullopt, std::nullopt,
                             std::nullopt);
    state.transferItem(listed, PaneSide::left, PaneSide::right);
    const auto id = state.transfers().front().id;
    ASSERT_TRUE(test::waitForStatus(state, id, TransferStatus::failed));
    const auto message = test::rowOf(state, id)->errorMessage.value_or("");
    // Only the text around the size is compared, since the server announces no size to hold it
    // against.
    EXPECT_TRUE(message.starts_with("\u201Cgrows.bin\u201D (")) << message;
    EXPECT_TRUE(message.ends_with(") is larger than the memory available for a transfer (1 KB); Quillmark copies a "
                                  "file whole in memory."))
        << message;
    // A body over the bound is not asked for a second time.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(diskRoot.names(), std::vector<std::string>{});
}

} // namespace
} // namespace quillmark
