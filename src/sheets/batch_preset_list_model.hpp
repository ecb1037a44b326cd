#pragma once

#include <optional>

#include <QAbstractListModel>

#include "storage/uuid.hpp"

namespace quillmark {

class AppState;
struct BatchTransferPreset;

// The workspace's batch presets, one row each, in the workspace's order:
// the preset's name (Qt::DisplayRole), its target count caption and its run
// button. The run state is the sheet's: it names the preset that runs.
class BatchPresetListModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int targetsCaptionRole = Qt::UserRole + 1;

    // Both must outlive the model.
    BatchPresetListModel(const AppState& appState, const std::optional<Uuid>& runningPresetID,
                         QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const BatchTransferPreset& preset(int row) const;
    // The sheet started or ended a run: every row's button changes.
    void runningPresetChanged();

private:
    const AppState& m_appState;
    const std::optional<Uuid>& m_runningPresetID;
};

} // namespace quillmark
