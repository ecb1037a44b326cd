/*
 * Presents AppState's transfers as list rows without copying them: rowCount and data read the live
 * list on each call. The constructor translates AppState's signals into the model's own notices,
 * so views learn of changes row by row. data gives out text, numbers and flags by role, while the
 * static helpers choose a symbol for a direction and a colour for a status.
 */
#include "window/transfer_list_model.hpp"

#include <QPalette>

#include "widgets/ui_colors.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

namespace {

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TransferListModel::TransferListModel(AppState& appState, QObject* parent)
    : QAbstractListModel(parent), m_appState(appState)
{
    // The first signal has to come before the list changes and the second after it, because
    // rowCount follows the list at once and views compare the two states.
    connect(&m_appState, &AppState::transferAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_appState, &AppState::transferInserted, this, [this] { endInsertRows(); });
    connect(&m_appState, &AppState::transferUpdated, this, [this](int row) {
        // Both corners are the same index, which lets TransferListView repaint this row alone.
        const auto changed = index(row);
        emit dataChanged(changed, changed);
    });
    // Both ends are included: first 2 and last 4 remove three rows.
    connect(&m_appState, &AppState::transfersAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows({}, first, last); });
    connect(&m_appState, &AppState::transfersRemoved, this, [this] { endRemoveRows(); });
}

int TransferListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_appState.transfers().size());
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const
{
    // Turns away foreign, nested and out-of-range indexes, so the row can be used below to index
    // the list directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& transfer = m_appState.transfers()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return fromStd(transfer.fileName);
    case routeRole:
        // Both names are filled in by one call, so a "%2" inside a source name is not taken for a
        // placeholder.
        return uiText("%1 → %2").arg(fromStd(transfer.sourceDescription), fromStd(transfer.destinationDescription));
    case progressRole:
        return transfer.progress();
    case speedRole:
        return fromStd(transfer.formattedSpeed());
    case statusRole:
        return static_cast<int>(transfer.status);
    case statusWordRole:
        return uiText(rawValue(transfer.status).data());
    case directionSymbolRole:
        return QString::fromLatin1(directionSymbol(transfer.direction));
    case cancellableRole:
        return transfer.status == TransferStatus::queued || transfer.status == TransferStatus::running;
    case idRole:
        // Given as text; cancelTransferAt parses it back into a Uuid.
        return fromStd(transfer.id.uuidString());
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole:
        // The row shows only "Failed"; the reason is one hover or one key away.
        if (transfer.status == TransferStatus::failed && transfer.errorMessage) {
            return fromStd(*transfer.errorMessage);
        }
        return {};
    default:
        return {};
    }
}

const char* TransferListModel::directionSymbol(TransferDirection direction)
{
    switch (direction) {
    case TransferDirection::upload:
        return "arrow.up.circle.fill";
    case TransferDirection::download:
        return "arrow.down.circle.fill";
    case TransferDirection::serverToServer:
        return "arrow.left.arrow.right.circle.fill";
    }
    // Reached only by a value outside the enumerators; it gets the neutral two-way arrow.
    return "arrow.left.arrow.right.circle.fill";
}

QColor TransferListModel::statusColor(TransferStatus status, const QPalette& palette, const Surface& on)
{
    // The word and the icon share the colour, so it is held to the word's contrast.
    constexpr auto ink = UiColors::Ink::text;
    switch (status) {
    case TransferStatus::queued:
    case TransferStatus::running:
        return UiColors::accent(palette, on, ink);
    case TransferStatus::completed:
        return UiColors::readable(UiColors::green(), on, ink);
    case TransferStatus::failed:
        return UiColors::readable(UiColors::red(), on, ink);
    case TransferStatus::cancelled:
        return UiColors::secondaryText(on);
    }
    return UiColors::secondaryText(on);
}

} // namespace quillmark
