/*
 * Presents the pane's display rows to Qt as a flat table and turns the pane's two change signals
 * into the start and end of a model reset. Views ask for texts by index, while the table view
 * takes whole items by row and finds rows by item id. The columns that can be sorted are matched
 * with sort keys in both directions.
 */
#include "window/file_table_model.hpp"

#include "widgets/ui_text.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

// The pane is held by reference and must outlive the model. Its two signals have to come in pairs,
// since Qt expects one end for each begun reset.
FileTableModel::FileTableModel(const PaneState& pane, QObject* parent) : QAbstractTableModel(parent), m_pane(pane)
{
    // The pane announces a change of its rows before it makes it, as a reset
    // must begin while the old rows are still there.
    connect(&pane, &PaneState::displayItemsAboutToChange, this, &FileTableModel::beginResetModel);
    connect(&pane, &PaneState::displayItemsChanged, this, &FileTableModel::endResetModel);
}

// A cell has no rows beneath it, so a valid parent gives zero; columnCount follows the same rule.
int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_pane.displayItemCount());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    // The check turns away indexes that are invalid, out of range or from another model, which
    // matters because itemAt does not test its row. The actions column has no text and gets an
    // empty value below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole) {
        return {};
    }
    const auto& item = itemAt(index.row());
    switch (index.column()) {
    case nameColumn:
        return qString(item.name());
    case sizeColumn:
        return qString(item.formattedSize());
    case modifiedColumn:
        return qString(item.formattedModifiedAt());
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case nameColumn:
        return uiText("pane.column.name");
    case sizeColumn:
        return uiText("pane.column.size");
    case modifiedColumn:
        return uiText("pane.column.modified");
    case actionsColumn:
        return uiText("Actions");
    default:
        return {};
    }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// The row must lie between 0 and rowCount() - 1; a negative one would become a huge unsigned
// number. Copy the item if it is needed past the next change of the rows.
const StorageItem& FileTableModel::itemAt(int row) const
{
    return m_pane.displayItemAt(static_cast<std::size_t>(row));
}

// Empty when the item is not among the display rows, for instance because the filter hides it.
std::optional<int> FileTableModel::rowOf(const std::string& id) const
{
    if (const auto row = m_pane.displayRowOf(id)) {
        return static_cast<int>(*row);
    }
    return std::nullopt;
}

// The date column sorts by a time value, not by the text it displays. For the three columns with a
// key, columnOf leads back to the same column.
std::optional<SortComparator::Key> FileTableModel::sortKeyOf(int column)
{
    switch (column) {
    case nameColumn:
        return SortComparator::Key::name;
    case sizeColumn:
        return SortComparator::Key::size;
    case modifiedColumn:
        return SortComparator::Key::sortableModifiedTimeInterval;
    default:
        return std::nullopt;
    }
}

int FileTableModel::columnOf(SortComparator::Key key)
{
    switch (key) {
    case SortComparator::Key::name:
        return nameColumn;
    case SortComparator::Key::size:
        return sizeColumn;
    case SortComparator::Key::sortableModifiedTimeInterval:
        return modifiedColumn;
    }
    return nameColumn;
}

} // namespace quillmark
