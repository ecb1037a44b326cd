/*
 * Presents the presets held by AppState without keeping a copy: row count and cell data are read
 * from it at each call. The running preset is likewise read through a reference to the sheet's
 * optional. Changes therefore reach the views by signals alone, a full reset for the presets and
 * dataChanged for the buttons.
 */
#include "sheets/batch_preset_list_model.hpp"

#include "widgets/row_button_delegate.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

BatchPresetListModel::BatchPresetListModel(const AppState& appState, const std::optional<Uuid>& runningPresetID,
                                           QObject* parent)
    : QAbstractListModel(parent), m_appState(appState), m_runningPresetID(runningPresetID)
{
    // Both calls come after the presets have changed; the reset makes views drop their old indexes
    // and ask for everything again.
    connect(&appState, &AppState::batchPresetsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int BatchPresetListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_appState.batchPresets().size());
}

QVariant BatchPresetListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto& row = preset(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.name);
    case targetsCaptionRole:
        return uiText("Targets: %1 bucket(s)").arg(static_cast<qlonglong>(row.targetBookmarkIDs.size()));
    case RowButtonDelegate::buttonTextRole:
        // An empty optional equals no id, so with nothing running each row reads "Run Batch".
        return m_runningPresetID == row.id ? uiText("Running…") : uiText("Run Batch");
    case RowButtonDelegate::buttonEnabledRole:
        // One run at a time: every button waits while any preset runs.
        return !m_runningPresetID.has_value();
    case Qt::ToolTipRole:
        return uiText("Fan-out transfer files from the source bucket to all target buckets");
    default:
        return {};
    }
}

const BatchTransferPreset& BatchPresetListModel::preset(int row) const
{
    return m_appState.batchPresets().at(static_cast<std::size_t>(row));
}

// Must be called after the sheet has changed its optional, since views may read the new state at
// once. An empty list has no first or last index to report.
void BatchPresetListModel::runningPresetChanged()
{
    if (rowCount() > 0) {
        emit dataChanged(index(0), index(rowCount() - 1),
                         {RowButtonDelegate::buttonTextRole, RowButtonDelegate::buttonEnabledRole});
    }
}

} // namespace quillmark
