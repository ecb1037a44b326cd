#pragma once

#include <optional>

#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <QCoroTask>

#include "storage/connection_bookmark.hpp"
#include "widgets/workspace_environment.hpp"
#include "window/presign_request.hpp"

class QAction;
class QSplitter;
class QWidget;

namespace quillmark {

class FilePaneView;
class SidebarView;
class TransferQueueView;

// The application's one window: the bookmark sidebar, the two file panes
// side by side, the transfer drawer below them, the toolbar and the menus.
// It presents every sheet, one at a time and window-modal, from its own view
// state, and the ssh import's alert.
class DualPaneWorkspaceView : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumContentWidth = 1080;
    static constexpr int minimumContentHeight = 680;
    static constexpr int drawerHeight = 170;

    // The sheets in the order they are attached; the first pending one is
    // presented when none is up.
    enum class Sheet {
        bookmarkEditor,
        folderSync,
        chest,
        moreTools,
        presignedLink,
        privacyPolicy,
    };

    explicit DualPaneWorkspaceView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
    ~DualPaneWorkspaceView() override;

    const WorkspaceEnvironment& environment() const { return m_environment; }

    // View state ------------------------------------------------------------
    bool showingBookmarkEditor() const { return m_showingBookmarkEditor; }
    const std::optional<ConnectionBookmark>& editingBookmark() const { return m_editingBookmark; }
    bool showingSyncSheet() const { return m_showingSyncSheet; }
    bool showingChestSheet() const { return m_showingChestSheet; }
    bool showingPrivacyPolicy() const { return m_showingPrivacyPolicy; }
    const std::optional<PresignRequest>& presignTarget() const { return m_presignTarget; }
    PaneSide activeTargetSideForSidebar() const { return m_activeTargetSideForSidebar; }
    const std::optional<QString>& importAlertMessage() const { return m_importAlertMessage; }

    // Every way of opening the editor names what it edits: absent for a new bookmark.
    void openBookmarkEditor(std::optional<ConnectionBookmark> bookmark);
    void setShowingSyncSheet(bool showing);
    void setShowingChestSheet(bool showing);
    void setShowingPrivacyPolicy(bool showing);
    // A pane's presign callback: the file and the pane that offered it.
    void setPresignTarget(std::optional<PresignRequest> target);
    void setActiveTargetSideForSidebar(PaneSide side);
    // Present: the "SSH Config Import" alert shows the text once.
    void setImportAlertMessage(std::optional<QString> message);

    // The sidebar's two panels: mount a local folder as a bookmark in a pane,
    // and import SFTP hosts from an ssh client configuration file.
    void chooseLocalFolderForPane(PaneSide side);
    void importSSHConfigPanel();

    // What is on screen, for the views and the tests.
    QDialog* presentedSheet() const { return m_presentedSheet; }
    std::optional<Sheet> presentedSheetKind() const { return m_presentedSheetKind; }
    QMessageBox* presentedImportAlert() const { return m_importAlert; }

signals:
    // The window was shown for the first time: the application's launch task starts.
    void firstShown();
    void presentedSheetChanged();
    void activeTargetSideForSidebarChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void buildToolbar();
    void buildMenus();
    void updateDrawer();
    void updateToolbarIcons();
    void showAbout();

    bool wantsSheet(Sheet sheet) const;
    void clearSheetFlag(Sheet sheet);
    // Closes a sheet whose flag went false, then presents the first pending one.
    void updateSheets();
    QDialog* makeSheet(Sheet sheet);
    void sheetFinished(QDialog* sheet);
    void updateImportAlert();

    QCoro::Task<> loadBothPanes();

    const WorkspaceEnvironment m_environment;

    bool m_showingBookmarkEditor = false;
    std::optional<ConnectionBookmark> m_editingBookmark;
    bool m_showingSyncSheet = false;
    bool m_showingChestSheet = false;
    bool m_showingPrivacyPolicy = false;
    std::optional<PresignRequest> m_presignTarget;
    PaneSide m_activeTargetSideForSidebar = PaneSide::left;
    std::optional<QString> m_importAlertMessage;

    QPointer<QDialog> m_presentedSheet;
    std::optional<Sheet> m_presentedSheetKind;
    // The presign request the presented link sheet was made for.
    std::string m_presentedPresignID;
    QPointer<QMessageBox> m_importAlert;
    bool m_shownOnce = false;

    SidebarView* m_sidebar = nullptr;
    FilePaneView* m_leftPane = nullptr;
    FilePaneView* m_rightPane = nullptr;
    TransferQueueView* m_drawer = nullptr;
    QWidget* m_drawerPlace = nullptr;
    QAction* m_addConnectionAction = nullptr;
    QAction* m_syncAction = nullptr;
    QAction* m_chestAction = nullptr;
    QAction* m_drawerAction = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_checkForUpdatesAction = nullptr;
    QAction* m_moreToolsAction = nullptr;
    QAction* m_usageStatsAction = nullptr;
    QAction* m_privacyAction = nullptr;
};

} // namespace quillmark
