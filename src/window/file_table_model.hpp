#pragma once

#include <optional>
#include <string>

#include <QAbstractTableModel>

#include "storage/storage_item.hpp"
#include "workspace/sort_comparator.hpp"

namespace quillmark {

class PaneState;

// The file table's rows, read straight from the pane's display rows: the
// model holds no copy of them. Every change of the display rows (a new
// listing, a filter or sort change) is one reset.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        nameColumn,
        sizeColumn,
        modifiedColumn,
        actionsColumn,
        columnTotal,
    };

    explicit FileTableModel(const PaneState& pane, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const StorageItem& itemAt(int row) const;
    // The row showing the item with this id, if one does.
    std::optional<int> rowOf(const std::string& id) const;

    // The sort key a column's header sets; none for the actions column.
    static std::optional<SortComparator::Key> sortKeyOf(int column);
    static int columnOf(SortComparator::Key key);

private:
    const PaneState& m_pane;
};

} // namespace quillmark
