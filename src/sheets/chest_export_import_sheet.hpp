#pragma once

#include <optional>

#include <QDialog>
#include <QString>

#include <QCoroTask>

#include "storage/batch_transfer_preset.hpp"
#include "widgets/workspace_environment.hpp"

class QLineEdit;
class QPushButton;

namespace quillmark {

class BatchPresetListModel;
class BatchPresetRowDelegate;
class FittedListView;
class TintedLabel;

// Exports every bookmark with its secret into an encrypted archive file,
// imports such a file, and runs the saved batch presets. The workspace does
// the archive and batch work; the sheet chooses the file, reads or writes it
// and reports the outcome in its green or red line.
class ChestExportImportSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 580;

    explicit ChestExportImportSheet(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);

    // The passphrase as typed, never trimmed.
    QString passphrase() const;
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<Uuid>& runningPresetID() const { return m_runningPresetID; }

    // Both return once the panel is answered and the file work is done.
    QCoro::Task<> exportChest();
    QCoro::Task<> importChest();
    // Runs on after the sheet is closed; reports only while the sheet is there.
    QCoro::Task<> runPreset(BatchTransferPreset preset);

    // The parts go by their object names; the delegate hit-tests the rows.
    const BatchPresetRowDelegate* presetDelegate() const { return m_presetDelegate; }

private:
    QWidget* buildArchiveGroup();
    QWidget* buildPresetGroup();
    void updateArchiveButtons();
    void setMessages(std::optional<QString> status, std::optional<QString> error);
    void setRunningPresetID(std::optional<Uuid> id);

    const WorkspaceEnvironment& m_environment;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;
    std::optional<Uuid> m_runningPresetID;

    QLineEdit* m_passphraseField = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_importButton = nullptr;
    BatchPresetListModel* m_presetModel = nullptr;
    BatchPresetRowDelegate* m_presetDelegate = nullptr;
    FittedListView* m_presetList = nullptr;
    TintedLabel* m_statusLine = nullptr;
    TintedLabel* m_errorLine = nullptr;
    QPushButton* m_doneButton = nullptr;
};

} // namespace quillmark
