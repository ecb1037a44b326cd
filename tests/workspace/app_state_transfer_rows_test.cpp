#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QSignalSpy>
#include <QTest>

#include "support/qt/gated_workspace.hpp"

namespace quillmark {
namespace {

// What a view that follows the list row by row sees: each notice with the
// list's size at that moment, so a notice that comes after its change (or
// before it, for the done half) shows.
class AppStateTransferRows : public test::GatedWorkspace {
protected:
    AppStateTransferRows()
    {
        const auto note = [this](std::string what, int first, int last) {
            notices.push_back({std::move(what), first, last, state->transfers().size()});
        };
        QObject::connect(state.get(), &AppState::transferAboutToBeInserted,
                         [note](int row) { note("insert?", row, row); });
        QObject::connect(state.get(), &AppState::transferInserted, [note](int row) { note("insert", row, row); });
        QObject::connect(state.get(), &AppState::transferUpdated, [note](int row) { note("update", row, row); });
        QObject::connect(state.get(), &AppState::transfersAboutToBeRemoved,
                         [note](int first, int last) { note("remove?", first, last); });
        QObject::connect(state.get(), &AppState::transfersRemoved,
                         [note](int first, int last) { note("remove", first, last); });
    }

    struct Notice {
        std::string what;
        int first;
        int last;
        std::size_t size;
        bool operator==(const Notice&) const = default;
    };

    Uuid startHeldCopy(const std::string& name)
    {
        state->transferItem(putDemo("/" + name, name), PaneSide::left, PaneSide::right);
        return newest().id;
    }
    // A local upload of a file that is not there fails by itself.
    Uuid startFailingUpload()
    {
        state->uploadLocalFile(diskRoot.path() / "missing.txt", PaneSide::left);
        const auto id = newest().id;
        EXPECT_TRUE(waitForStatus(id, TransferStatus::failed));
        return id;
    }

    std::vector<Notice> notices;
};

TEST_F(AppStateTransferRows, ANewTransferIsInsertedAtTheTopBetweenItsTwoNotices)
{
    gateOf(demo).hold(Operation::download);
    startHeldCopy("a.txt");
    startHeldCopy("b.txt");
    EXPECT_EQ(notices, (std::vector<Notice>{
                           {"insert?", 0, 0, 0}, {"insert", 0, 0, 1}, {"insert?", 0, 0, 1}, {"insert", 0, 0, 2}}));
    gateOf(demo).release();
}

TEST_F(AppStateTransferRows, AnUpdateNamesTheRowWhereTheTransferIsNow)
{
    gateOf(disk).hold(Operation::upload);
    const auto older = startHeldCopy("older.txt");
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 1));
    const auto newer = startHeldCopy("newer.txt");
    ASSERT_TRUE(waitForCalls(gateOf(disk), Operation::upload, 2));
    notices.clear();

    // The older transfer has moved down one row since it started.
    state->cancelTransfer(older);
    state->cancelTransfer(newer);
    EXPECT_EQ(notices, (std::vector<Notice>{{"update", 1, 1, 2}, {"update", 0, 0, 2}}));
    gateOf(disk).release();
    ASSERT_TRUE(waitForStops(gateOf(disk), Operation::upload, 2));
}

TEST_F(AppStateTransferRows, ClearingRemovesEachRunOfFinishedRowsFromTheBottomUp)
{
    gateOf(demo).hold(Operation::download);
    const auto runningBelow = startHeldCopy("r1.txt");
    state->cancelTransfer(startHeldCopy("c1.txt"));
    state->cancelTransfer(startHeldCopy("c2.txt"));
    const auto failed = startFailingUpload();
    state->cancelTransfer(startHeldCopy("c3.txt"));
    const auto runningAbove = startHeldCopy("r2.txt");
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 3));
    // Top to bottom: r2, c3, failed, c2, c1, r1.
    notices.clear();
    QSignalSpy changes(state.get(), &AppState::transfersChanged);

    state->clearCompletedTransfers();
    EXPECT_EQ(notices, (std::vector<Notice>{
                           {"remove?", 3, 4, 6}, {"remove", 3, 4, 4}, {"remove?", 1, 1, 4}, {"remove", 1, 1, 3}}));
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(state->transfers().size(), 3u);
    EXPECT_EQ(state->transfers()[0].id, runningAbove);
    EXPECT_EQ(state->transfers()[1].id, failed);
    EXPECT_EQ(state->transfers()[2].id, runningBelow);

    // The rows that stayed are cleared once they are finished; then nothing
    // is left to clear, and the one change notice still comes.
    state->cancelTransfer(runningAbove);
    state->cancelTransfer(runningBelow);
    gateOf(demo).release();
    ASSERT_TRUE(waitForStops(gateOf(demo), Operation::download, 5));
    notices.clear();
    state->clearCompletedTransfers();
    EXPECT_EQ(notices, (std::vector<Notice>{
                           {"remove?", 2, 2, 3}, {"remove", 2, 2, 2}, {"remove?", 0, 0, 2}, {"remove", 0, 0, 1}}));
    notices.clear();
    changes.clear();
    state->clearCompletedTransfers();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace quillmark
