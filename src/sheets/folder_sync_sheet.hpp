#pragma once

#include <cstdint>
#include <optional>

#include <QDialog>

#include <QCoroTask>

#include "widgets/workspace_environment.hpp"
#include "workspace/folder_sync_engine.hpp"
#include "workspace/latest_request.hpp"
#include "workspace/pane_side.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace quillmark {

class ElidedLabel;
class StatPill;
class SyncPlanModel;

// Previews and applies a one-level sync from the left pane's folder (the
// source) to the right pane's (the target). Compares the two folders when it
// opens and whenever mirror mode changes; the plan it shows is the one of
// the comparison started last.
class FolderSyncSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 680;
    static constexpr int tableHeight = 240;

    explicit FolderSyncSheet(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
    ~FolderSyncSheet() override;

    // View state ------------------------------------------------------------
    bool mirrorDeleteExtras() const { return m_mirrorDeleteExtras; }
    const std::optional<FolderSyncEngine::DiffSummary>& summary() const { return m_summary; }
    bool isAnalyzing() const { return m_runningAnalyses > 0; }
    bool isExecuting() const { return m_isExecuting; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Compares the folders again; each call supersedes the comparisons before it.
    QCoro::Task<> analyze();
    // Applies the plan on screen, then compares again.
    QCoro::Task<> execute();

signals:
    // Any field of the view state changed.
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    QWidget* buildRouteBox();
    QWidget* buildSummaryArea();
    QWidget* buildProgressArea();
    void setMirrorDeleteExtras(bool mirror);
    // One comparison with the mirror mode the toggle shows. Its plan or its
    // error reaches the screen only if no comparison started after it.
    QCoro::Task<> compare();
    void updateRoutes();
    void updateView();
    void updateColors();
    // True while the plan on screen can be applied: it was computed with the
    // mirror mode the toggle shows, and nothing is comparing or applying.
    bool canExecute() const;

    const WorkspaceEnvironment m_environment;

    bool m_mirrorDeleteExtras = false;
    std::optional<FolderSyncEngine::DiffSummary> m_summary;
    // The mirror mode m_summary was computed with.
    bool m_summaryMirrorMode = false;
    int m_runningAnalyses = 0;
    // Comparisons, started by analyze() or by an execution; only the latest may write.
    LatestRequest m_comparisons;
    bool m_isExecuting = false;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;
    bool m_shownOnce = false;

    ElidedLabel* m_sourceRoute = nullptr;
    ElidedLabel* m_targetRoute = nullptr;
    QCheckBox* m_mirrorToggle = nullptr;
    QWidget* m_summaryArea = nullptr;
    StatPill* m_uploadPill = nullptr;
    StatPill* m_updatePill = nullptr;
    StatPill* m_deletePill = nullptr;
    StatPill* m_identicalPill = nullptr;
    QLabel* m_transferTotal = nullptr;
    SyncPlanModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_progressArea = nullptr;
    QLabel* m_statusLine = nullptr;
    QLabel* m_errorLine = nullptr;
    QPushButton* m_runDiffButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_executeButton = nullptr;
};

} // namespace quillmark
