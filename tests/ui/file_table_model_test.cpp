/*
 * Checks that a table model reads its rows straight from a pane's state and announces their
 * changes as model resets. The first two tests change only the PaneState and then look at the
 * FileTableModel through the usual index and data calls. The pane is declared before the model, so
 * it outlives the model that refers to it. The last test needs no rows and covers the headers and
 * the mapping between columns and sort keys.
 */
#include "window/file_table_model.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "workspace/pane_state.hpp"

namespace quillmark {
namespace {

// A folder gets a trailing slash in its path and size 0. Every file gets 2048 bytes, so files made
// here tie when sorted by size.
StorageItem entry(const std::string& name, bool folder = false, std::optional<Date> modified = std::nullopt)
{
    return StorageItem(std::nullopt, name, "/docs/" + name + (folder ? "/" : ""), folder, false, folder ? 0 : 2048,
                       modified, std::nullopt, std::nullopt);
}

// An invalid QVariant turns into an empty string here, so a check for no data at all must look at
// the QVariant itself, as the one for the actions column does.
QString cell(const FileTableModel& model, int row, int column)
{
    return model.index(row, column).data().toString();
}

TEST(FileTableModel, ReadsThePaneRowsAndResetsOncePerChange)
{
    PaneState pane(PaneSide::left, std::nullopt);
    FileTableModel model(pane);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);

    pane.setCurrentPath("/docs/");
    // The input order is b, a, c. The folder is expected first, then the files by name, all below
    // the ".." row, which gives rows 0 to 3.
    pane.setListing(PreparedListing::prepare(
        {entry("b.txt", false, Date::fromTimeIntervalSince1970(1.7e9)), entry("a", true), entry("c.txt")}, "",
        pane.sortOrder()));
    EXPECT_EQ(resets.count(), 2) << "the new path's \"..\" row, then the listing";
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(cell(model, 0, FileTableModel::nameColumn), "..");
    EXPECT_EQ(cell(model, 1, FileTableModel::nameColumn), "a");
    EXPECT_EQ(cell(model, 1, FileTableModel::sizeColumn), "\u2014");
    EXPECT_EQ(cell(model, 2, FileTableModel::nameColumn), "b.txt");
    EXPECT_EQ(cell(model, 2, FileTableModel::sizeColumn).toStdString(), entry("b.txt").formattedSize());
    EXPECT_EQ(cell(model, 3, FileTableModel::modifiedColumn), "\u2014");
    EXPECT_TRUE(model.index(2, FileTableModel::actionsColumn).data().isNull());
    EXPECT_EQ(model.rowOf("/docs/c.txt"), 3);
    EXPECT_FALSE(model.rowOf("/nowhere"));
    EXPECT_EQ(&model.itemAt(2), &pane.displayItemAt(2)) << "rows are read, never copied";

    resets.clear();
    pane.setFilterText("b");
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    pane.setSortOrder({{SortComparator::Key::size, SortComparator::Order::reverse}});
    EXPECT_EQ(resets.count(), 1) << "the same single row: nothing to redraw";
    // Clearing the filter brings the hidden rows back and resets once. Setting the order already
    // in force adds no reset, so the count goes from 1 to 2.
    pane.setFilterText("");
    pane.setSortOrder({{SortComparator::Key::size, SortComparator::Order::reverse}});
    EXPECT_EQ(resets.count(), 2);
    pane.setItems({});
    EXPECT_EQ(model.rowCount(), 1);
}

// A reset begins while the model still gives the old rows, as Qt requires:
// each kind of change of the shown rows, seen from modelAboutToBeReset.
TEST(FileTableModel, AResetBeginsBeforeTheRowsChange)
{
    PaneState pane(PaneSide::left, std::nullopt);
    FileTableModel model(pane);
    std::vector<QString> firstNamesSeen;
    QObject::connect(&model, &QAbstractItemModel::modelAboutToBeReset, [&] {
        firstNamesSeen.push_back(model.rowCount() > 0 ? cell(model, 0, FileTableModel::nameColumn) : QString());
    });
    pane.setItems({entry("b.txt"), entry("a.txt")});
    pane.setFilterText("b");
    pane.setCurrentPath("/docs/");
    pane.setListing(PreparedListing::prepare({entry("c.txt")}, "", pane.sortOrder()));
    // One entry per change: no rows before the items arrive, a.txt first by name, b.txt alone
    // under the filter, then the ".." row that the new path brought.
    const std::vector<QString> expected{"", "a.txt", "b.txt", ".."};
    EXPECT_EQ(firstNamesSeen, expected);
    EXPECT_EQ(cell(model, 0, FileTableModel::nameColumn), "..");
}

TEST(FileTableModel, HeadersAndSortKeysFollowTheColumns)
{
    PaneState pane(PaneSide::right, std::nullopt);
    FileTableModel model(pane);
    EXPECT_EQ(model.headerData(FileTableModel::nameColumn, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.headerData(FileTableModel::sizeColumn, Qt::Horizontal).toString(), "Size");
    EXPECT_EQ(model.headerData(FileTableModel::modifiedColumn, Qt::Horizontal).toString(), "Modified");
    EXPECT_EQ(model.headerData(FileTableModel::actionsColumn, Qt::Horizontal).toString(), "Actions");
    // Going from key to column and back must return the same key.
    for (const auto key :
         {SortComparator::Key::name, SortComparator::Key::size, SortComparator::Key::sortableModifiedTimeInterval}) {
        EXPECT_EQ(FileTableModel::sortKeyOf(FileTableModel::columnOf(key)), key);
    }
    EXPECT_FALSE(FileTableModel::sortKeyOf(FileTableModel::actionsColumn));
}

} // namespace
} // namespace quillmark
