#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QDialog>

#include <QCoroTask>

#include "storage/storage_item.hpp"
#include "widgets/workspace_environment.hpp"
#include "workspace/latest_request.hpp"
#include "workspace/pane_side.hpp"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quillmark {

class ElidedLabel;

// Makes a time-limited download link for one file of one pane, shows it and
// copies it to the clipboard. A link is made when the sheet opens and again
// for every lifetime chosen; only the one asked for last is shown.
class PresignedURLSheet : public QDialog {
    Q_OBJECT

public:
    struct ExpiryOption {
        const char* label;
        std::int64_t seconds;
    };
    static constexpr std::array<ExpiryOption, 4> expiryOptions{{
        {"15 Minutes", 900},
        {"1 Hour", 3600},
        {"24 Hours", 86400},
        {"7 Days", 604800},
    }};
    static constexpr std::int64_t initialExpirySeconds = 3600;
    static constexpr int sheetWidth = 560;

    PresignedURLSheet(const WorkspaceEnvironment& environment, StorageItem item, PaneSide side,
                      QWidget* parent = nullptr);
    ~PresignedURLSheet() override;

    // View state ------------------------------------------------------------
    const StorageItem& item() const { return m_item; }
    PaneSide side() const { return m_side; }
    std::int64_t expirySeconds() const { return m_expirySeconds; }
    const std::optional<QString>& generatedURL() const { return m_generatedURL; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool copied() const { return m_copied; }
    bool isGenerating() const { return m_generations.isRunning(); }

    // Choosing the lifetime already chosen does nothing.
    void setExpirySeconds(std::int64_t seconds);
    // Makes a link for the chosen lifetime; it supersedes the ones before it.
    QCoro::Task<> generate();
    // Puts the link on the clipboard.
    void copyLink();

signals:
    // Any field of the view state changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    QWidget* buildExpiryPicker();
    QWidget* buildResultArea();
    QWidget* buildBottomRow();
    void updateView();
    void updateColors();
    // The chosen segment is filled with the accent colour.
    void updateSegments();
    void fitLinkText();

    const WorkspaceEnvironment m_environment;
    const StorageItem m_item;
    const PaneSide m_side;

    std::int64_t m_expirySeconds = initialExpirySeconds;
    std::optional<QString> m_generatedURL;
    std::optional<QString> m_errorMessage;
    bool m_copied = false;
    // Only the latest generation may write.
    LatestRequest m_generations;
    bool m_shownOnce = false;

    ElidedLabel* m_pathLabel = nullptr;
    QButtonGroup* m_expiryGroup = nullptr;
    QGroupBox* m_linkBox = nullptr;
    QPlainTextEdit* m_linkText = nullptr;
    QLabel* m_errorLine = nullptr;
    QWidget* m_progressArea = nullptr;
    QWidget* m_copiedNotice = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_copyButton = nullptr;
};

} // namespace quillmark
