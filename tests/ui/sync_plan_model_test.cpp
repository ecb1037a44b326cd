/*
 * Feeds the result of a real folder diff into the table model and reads back its rows, colours,
 * fonts and flags. It also counts the signals sent: setting entries resets the model, while a new
 * row surface only reports changed data. Expected colours are derived from the same surface the
 * model is given.
 */
#include "sheets/sync_plan_model.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QSignalSpy>

#include "widgets/ui_colors.hpp"
#include "workspace/folder_sync_engine.hpp"

namespace quillmark {
namespace {

// The name is the path without its leading slash, so "/new.txt" becomes "new.txt". The path must
// not be empty, since substr(1) would throw.
StorageItem file(const std::string& path, std::int64_t size)
{
    return StorageItem(std::nullopt, path.substr(1), path, false, false, size, std::nullopt, std::nullopt,
                       std::nullopt);
}

TEST(SyncPlanModel, ShowsEachEntryInPlanOrderWithItsActionColour)
{
    // Each file stands for one outcome: new.txt is only in the first list, changed.txt has 2 bytes
    // against 5, same has 3 in both, and x is only in the second.
    const auto summary =
        FolderSyncEngine::computeDiff({file("/new.txt", 1), file("/changed.txt", 2), file("/same", 3)}, "/",
                                      {file("/changed.txt", 5), file("/same", 3), file("/x", 1)}, "/", true);
    SyncPlanModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    const Surface rows{QColor(0xf7, 0xf7, 0xf7), Qt::black};
    const auto grey = UiColors::secondaryText(rows);
    model.setRowSurface(rows);

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setEntries(&summary.entries);
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Action");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Relative Path");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Reason");

    struct Expected {
        const char* action;
        const char* path;
        QColor color;
    };
    // Rows come in path order, not in the order the files were passed to the diff.
    const Expected expected[] = {
        {"Update Target", "changed.txt", UiColors::readable(UiColors::blue(), rows, UiColors::Ink::text)},
        {"Upload New", "new.txt", UiColors::readable(UiColors::green(), rows, UiColors::Ink::text)},
        {"Identical", "same", grey},
        {"Delete Extra", "x", UiColors::readable(UiColors::red(), rows, UiColors::Ink::text)},
    };
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(model.index(row, 0).data().toString(), expected[row].action);
        EXPECT_EQ(model.index(row, 0).data(Qt::ForegroundRole).value<QColor>(), expected[row].color);
        EXPECT_EQ(model.index(row, 1).data().toString(), expected[row].path);
        EXPECT_EQ(model.index(row, 2).data(Qt::ForegroundRole).value<QColor>(), grey);
        EXPECT_TRUE(model.index(row, 0).data(Qt::FontRole).value<QFont>().bold() ||
                    model.index(row, 0).data(Qt::FontRole).value<QFont>().weight() >= QFont::DemiBold);
        EXPECT_EQ(model.flags(model.index(row, 0)) & Qt::ItemIsSelectable, Qt::NoItemFlags);
    }
    EXPECT_EQ(model.index(0, 2).data().toString().toStdString(), "Size changed (5 bytes → 2 bytes)");

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setRowSurface(Surface{QColor(0x1d, 0x1f, 0x22), QColor(0xfc, 0xfc, 0xfc)});
    // One signal covers all four rows.
    EXPECT_EQ(changes.size(), 1);
    // A null pointer is accepted and empties the model.
    model.setEntries(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace quillmark
