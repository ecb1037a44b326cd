#pragma once

#include <string>

#include <QWidget>

#include <QCoroTask>

#include "storage/storage_item.hpp"
#include "storage/uuid.hpp"
#include "widgets/workspace_environment.hpp"
#include "window/row_actions_delegate.hpp"
#include "workspace/pane_side.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace quillmark {

class AppState;
class BreadcrumbBar;
class BusyIndicator;
class ConnectionPicker;
class DropOutline;
class FileTableView;
class NewFolderDialog;
class PaneState;

// One of the window's two file panes: the header with the connection picker
// and the pane's buttons, the breadcrumb and filter bar, and one of four list
// states (first load, error, the file table, empty). Files dragged from the
// file manager onto the pane are uploaded into its folder. The pane keeps no
// copy of the listing: it reads its PaneState and acts through AppState.
class FilePaneView : public QWidget {
    Q_OBJECT

public:
    // In the order the pane tests them; the first that holds is shown.
    enum class ListState {
        loading,
        error,
        table,
        empty,
    };

    FilePaneView(const WorkspaceEnvironment& environment, PaneSide side, QWidget* parent = nullptr);

    PaneSide side() const { return m_side; }
    ListState listState() const;
    bool showingNewFolderAlert() const;
    bool isDropTargeted() const { return m_isDropTargeted; }

    // Row activation: the ".." row goes up, a file is copied to the other
    // pane, a folder opens.
    void activateItem(const StorageItem& item);
    void goUp();
    void uploadFromPanel();
    void downloadToPanel(const StorageItem& item);
    void showNewFolderAlert();

signals:
    // The presign row button: the window presents the link sheet for it.
    void presignRequested(const StorageItem& item);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PaneState& pane() const;
    QWidget* buildHeader();
    QWidget* buildContent();
    void rebuildPicker();
    void updateHeader();
    void updateListState();
    void updatePresignAvailability();
    void tintSymbols();
    void setDropTargeted(bool targeted);
    void runRowAction(RowActionsDelegate::Action action, const StorageItem& item);

    QCoro::Task<> runUploadPanel();
    QCoro::Task<> runDownloadPanel(StorageItem item);

    const WorkspaceEnvironment m_environment;
    AppState& m_appState;
    const PaneSide m_side;
    bool m_isDropTargeted = false;
    // The last load that ended failed: a reload shows the loading state.
    bool m_lastLoadFailed = false;

    ConnectionPicker* m_picker = nullptr;
    BusyIndicator* m_busy = nullptr;
    QToolButton* m_uploadButton = nullptr;
    QToolButton* m_newFolderButton = nullptr;
    QToolButton* m_refreshButton = nullptr;
    BreadcrumbBar* m_breadcrumbs = nullptr;
    QStackedWidget* m_states = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_retryButton = nullptr;
    QLabel* m_emptyLabel = nullptr;
    FileTableView* m_table = nullptr;
    NewFolderDialog* m_newFolderDialog = nullptr;
    DropOutline* m_dropOutline = nullptr;
};

} // namespace quillmark
