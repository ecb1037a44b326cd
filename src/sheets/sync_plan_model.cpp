/*
 * Presents a vector of comparison entries as a read-only table without copying it. setEntries()
 * swaps the pointer inside a reset and data() reads through it by row number. The colours are
 * worked out from m_rows, the surface last given to setRowSurface(), so whoever owns the view has
 * to pass a new one when its palette changes.
 */
#include "sheets/sync_plan_model.hpp"

#include <QFont>

#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"

namespace quillmark {

// Starts from the default palette, so that colours can be answered before setRowSurface() is first
// called.
SyncPlanModel::SyncPlanModel(QObject* parent)
    : QAbstractTableModel(parent), m_rows(Surface::of(QPalette(), QPalette::AlternateBase))
{
}

void SyncPlanModel::setEntries(const std::vector<SyncDiffEntry>* entries)
{
    // The pointer changes between the two calls, so that views drop their old indexes and ask for
    // the row count again.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

void SyncPlanModel::setRowSurface(const Surface& rows)
{
    if (rows.background == m_rows.background && rows.text == m_rows.text) {
        return;
    }
    m_rows = rows;
    // Only colours changed, so only that role is announced. An empty table is left out because its
    // last row would be -1.
    if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount_ - 1), {Qt::ForegroundRole});
    }
}

int SyncPlanModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || m_entries == nullptr ? 0 : static_cast<int>(m_entries->size());
}

int SyncPlanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QColor SyncPlanModel::actionColor(SyncAction action) const
{
    switch (action) {
    case SyncAction::uploadNew:
        return UiColors::readable(UiColors::green(), m_rows, UiColors::Ink::text);
    case SyncAction::updateTarget:
        return UiColors::readable(UiColors::blue(), m_rows, UiColors::Ink::text);
    case SyncAction::deleteTargetOnly:
        return UiColors::readable(UiColors::red(), m_rows, UiColors::Ink::text);
    // Needs no hue and leaves the switch for the grey below. Without a default case, a compiler
    // can warn about an action that is not handled.
    case SyncAction::identical:
        break;
    }
    return UiColors::secondaryText(m_rows);
}

QVariant SyncPlanModel::data(const QModelIndex& index, int role) const
{
    // Also rejects rows past the end and indexes of another model, which keeps the unchecked
    // vector access below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        m_entries == nullptr) {
        return {};
    }
    const auto& entry = (*m_entries)[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case actionColumn:
            return uiText(rawValue(entry.action()).data());
        case relativePathColumn:
            return QString::fromStdString(entry.relativePath());
        case reasonColumn:
            return QString::fromStdString(entry.reason());
        case columnCount_:
            break;
        }
        break;
    case Qt::FontRole: {
        auto font = UiFonts::caption();
        if (column == actionColumn) {
            font.setWeight(QFont::DemiBold);
        } else if (column == relativePathColumn) {
            font = UiFonts::monospaced(font);
        }
        return font;
    }
    case Qt::ForegroundRole:
        if (column == actionColumn) {
            return actionColor(entry.action());
        }
        if (column == reasonColumn) {
            return UiColors::secondaryText(m_rows);
        }
        // The path has no colour of its own: the empty value leaves the choice to the view.
        break;
    default:
        break;
    }
    return {};
}

QVariant SyncPlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case actionColumn:
        return uiText("Action");
    case relativePathColumn:
        return uiText("Relative Path");
    case reasonColumn:
        return uiText("Reason");
    default:
        return {};
    }
}

Qt::ItemFlags SyncPlanModel::flags(const QModelIndex& index) const
{
    // Rows are read, never selected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace quillmark
