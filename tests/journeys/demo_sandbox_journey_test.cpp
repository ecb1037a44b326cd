#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QTest>

#include "journeys/journey.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/transfer_list_model.hpp"
#include "window/transfer_queue_view.hpp"

#include "support/ui/named_child.hpp"

namespace quillmark {
namespace {

using test::JourneyTest;

// A first start: nothing saved, nothing in the keyring. The demo sandbox
// opens in both panes, and a demo file double-clicked in the left pane is
// copied into the right one.
TEST_F(JourneyTest, AFreshStartOpensTheDemoSandboxAndCopiesADoubleClickedFile)
{
    startAndShow();
    const auto& bookmarks = appState().bookmarks();
    ASSERT_GE(bookmarks.size(), 2u);
    EXPECT_EQ(bookmarks[0].storageProtocol, StorageProtocol::demoSandbox);
    EXPECT_EQ(appState().leftPane().selectedBookmarkID(), bookmarks[0].id);
    EXPECT_EQ(appState().rightPane().selectedBookmarkID(), bookmarks[1].id);
    EXPECT_EQ(pane(PaneSide::left).listState(), FilePaneView::ListState::table);
    EXPECT_EQ(pane(PaneSide::right).listState(), FilePaneView::ListState::table);

    // The first file of the left pane, found on screen by its name cell.
    auto* table = test::namedChild<FileTableView>(pane(PaneSide::left), "fileTable");
    auto* model = table->fileModel();
    int fileRow = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto& item = appState().leftPane().displayItemAt(static_cast<std::size_t>(row));
        if (!item.isDirectory() && !item.isParentDirectory()) {
            fileRow = row;
            break;
        }
    }
    ASSERT_GE(fileRow, 0);
    const auto file = appState().leftPane().displayItemAt(static_cast<std::size_t>(fileRow));
    const auto nameCell = table->visualRect(model->index(fileRow, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, nameCell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, nameCell);

    // The drawer shows the copy completed, and the right pane's store holds it.
    auto* drawer = test::namedChild<TransferQueueView>(window(), "transferDrawer");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return drawer->model()->rowCount() == 1 &&
                   drawer->model()->index(0, 0).data(TransferListModel::statusWordRole).toString() == "Completed";
        },
        10000));
    EXPECT_EQ(drawer->model()->index(0, 0).data(Qt::DisplayRole).toString().toStdString(), file.name());

    const auto& target = bookmarks[1];
    const auto copied = DemoSandboxStore::shared().download(*target.sandboxProfileKey,
                                                            appState().rightPane().currentPath() + file.name());
    const auto original = DemoSandboxStore::shared().download(*bookmarks[0].sandboxProfileKey, file.path());
    EXPECT_EQ(copied, original);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& items = appState().rightPane().items();
            return std::any_of(items.begin(), items.end(),
                               [&](const StorageItem& item) { return item.name() == file.name(); });
        },
        10000));
}

} // namespace
} // namespace quillmark
