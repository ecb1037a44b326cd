/*
 * Builds the main window and turns its view state into what is on screen. Setters and AppState
 * signals change a flag, then updateSheets compares the flags with the presented sheet and keeps
 * it, rejects it or, when none is up, opens the first pending one. A closing sheet comes back
 * through sheetFinished, which clears its flag and calls updateSheets again, so waiting sheets
 * follow one another. The transfer drawer follows a flag in AppState, and the toolbar icons are
 * drawn from symbol names kept in the actions. The first show event starts the initial load of
 * both panes.
 */
#include "window/dual_pane_workspace_view.hpp"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "sheets/bookmark_editor_sheet.hpp"
#include "sheets/chest_export_import_sheet.hpp"
#include "sheets/folder_sync_sheet.hpp"
#include "sheets/more_tools_view.hpp"
#include "sheets/presigned_url_sheet.hpp"
#include "sheets/privacy_policy_sheet.hpp"
#include "widgets/follow_palette.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/ui_text.hpp"
#include "window/file_pane_view.hpp"
#include "window/sidebar_view.hpp"
#include "window/transfer_queue_view.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {

namespace {

// The minimums of the sidebar (220) and two panes (2 × 380) come to 980. That leaves 100 of the
// window's minimum width of 1080 for splitter handles and for panes whose tables ask for more.
constexpr int sidebarMinimumWidth = 220;
constexpr int sidebarIdealWidth = 250;
constexpr int sidebarMaximumWidth = 320;
constexpr int paneMinimumWidth = 380;

// updateSheets walks this array, so a sheet absent from it is not presented even when its flag is
// set. A new enumerator also needs a case in wantsSheet, clearSheetFlag and makeSheet.
constexpr DualPaneWorkspaceView::Sheet sheetOrder[] = {
    DualPaneWorkspaceView::Sheet::bookmarkEditor, DualPaneWorkspaceView::Sheet::folderSync,
    DualPaneWorkspaceView::Sheet::chest,          DualPaneWorkspaceView::Sheet::moreTools,
    DualPaneWorkspaceView::Sheet::presignedLink,  DualPaneWorkspaceView::Sheet::privacyPolicy,
};

} // namespace

DualPaneWorkspaceView::DualPaneWorkspaceView(const WorkspaceEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), m_environment(environment)
{
    setWindowTitle(QStringLiteral("Quillmark"));
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    // The order matters: buildLayout creates m_drawerPlace and buildToolbar creates the four
    // toolbar actions, and updateDrawer and updateToolbarIcons use these without a null check.
    buildLayout();
    buildToolbar();
    buildMenus();

    auto& appState = m_environment.appState;
    connect(&appState, &AppState::isTransferDrawerExpandedChanged, this, &DualPaneWorkspaceView::updateDrawer);
    connect(&appState, &AppState::showMoreToolsChanged, this, &DualPaneWorkspaceView::updateSheets);
    updateDrawer();
    followPalette(*this, [this] { updateToolbarIcons(); });
    resize(1280, 800);
}

DualPaneWorkspaceView::~DualPaneWorkspaceView() = default;

void DualPaneWorkspaceView::buildLayout()
{
    auto* columns = new QSplitter(Qt::Horizontal, this);
    columns->setChildrenCollapsible(false);

    m_sidebar = new SidebarView(m_environment, columns);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->showTargetSide(m_activeTargetSideForSidebar);
    // The request goes through the setter, whose signal then updates the sidebar's control. The
    // setter ignores an unchanged side, which ends the round trip if the sidebar answers with the
    // same value.
    connect(m_sidebar, &SidebarView::openInSideRequested, this, &DualPaneWorkspaceView::setActiveTargetSideForSidebar);
    // The control shows the window's choice, whoever made it.
    connect(this, &DualPaneWorkspaceView::activeTargetSideForSidebarChanged, m_sidebar,
            [this] { m_sidebar->showTargetSide(m_activeTargetSideForSidebar); });
    connect(m_sidebar, &SidebarView::editBookmarkRequested, this, &DualPaneWorkspaceView::openBookmarkEditor);
    connect(m_sidebar, &SidebarView::mountFolderRequested, this, &DualPaneWorkspaceView::chooseLocalFolderForPane);
    connect(m_sidebar, &SidebarView::importSSHConfigRequested, this, &DualPaneWorkspaceView::importSSHConfigPanel);
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    columns->addWidget(m_sidebar);

    auto* detail = new QWidget(columns);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    auto* panes = new QSplitter(Qt::Horizontal, detail);
    panes->setChildrenCollapsible(false);
    m_leftPane = new FilePaneView(m_environment, PaneSide::left, panes);
    m_rightPane = new FilePaneView(m_environment, PaneSide::right, panes);
    for (auto* pane : {m_leftPane, m_rightPane}) {
        // At least 380, and as wide as its table's columns at their minimums.
        pane->setMinimumWidth(std::max(paneMinimumWidth, pane->minimumSizeHint().width()));
        panes->addWidget(pane);
        // The side is captured by value, because the loop variable is gone by the time the signal
        // arrives.
        connect(pane, &FilePaneView::presignRequested, this, [this, side = pane->side()](const StorageItem& item) {
            setPresignTarget(PresignRequest{item, side});
        });
    }
    detailLayout->addWidget(panes, 1);

    // The divider and the drawer come and go together with the drawer flag.
    m_drawerPlace = new QWidget(detail);
    m_drawerPlace->setObjectName(QStringLiteral("drawerPlace"));
    auto* drawerLayout = new QVBoxLayout(m_drawerPlace);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    drawerLayout->setSpacing(0);
    auto* divider = new QFrame(m_drawerPlace);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    drawerLayout->addWidget(divider);
    m_drawer = new TransferQueueView(m_environment, m_drawerPlace);
    m_drawer->setObjectName(QStringLiteral("transferDrawer"));
    m_drawer->setFixedHeight(drawerHeight);
    drawerLayout->addWidget(m_drawer);
    detailLayout->addWidget(m_drawerPlace);

    columns->addWidget(detail);
    // With stretch factors 0 and 1, extra window width goes to the panes and not to the sidebar.
    columns->setStretchFactor(0, 0);
    columns->setStretchFactor(1, 1);
    columns->setSizes({sidebarIdealWidth, minimumContentWidth});
    setCentralWidget(columns);
}

void DualPaneWorkspaceView::buildToolbar()
{
    auto* toolbar = addToolBar(QStringLiteral("Quillmark"));
    toolbar->setObjectName(QStringLiteral("workspaceToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Without this, the main window's own context menu would offer to hide the toolbar.
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    // The symbol name is kept as the action's data, where updateToolbarIcons reads it each time
    // the icons are drawn again. No icon is set here.
    auto addButton = [&](const char* name, const char* symbol, const char* titleKey, const char* help) {
        auto* action = toolbar->addAction(uiText(titleKey));
        action->setObjectName(QString::fromLatin1(name));
        action->setData(QString::fromLatin1(symbol));
        action->setToolTip(uiText(help));
        action->setStatusTip(uiText(help));
        return action;
    };
    m_addConnectionAction = addButton("addConnectionAction", "plus.circle", "sidebar.add_connection",
                                      "Add a new S3, R2, WebDAV, or SFTP connection bookmark");
    m_syncAction = addButton("syncAction", "arrow.triangle.2.circlepath", "toolbar.sync_preview",
                             "Preview and sync differences between Left and Right panes");
    m_chestAction = addButton("chestAction", "lock.shield", "toolbar.chest_backup",
                              "Export or import AES-256-GCM encrypted bookmark chests and batch presets");
    m_drawerAction = addButton("transferDrawerAction", "tray.and.arrow.up.fill", "toolbar.transfer_queue",
                               "Hide Transfer Queue Drawer");

    connect(m_addConnectionAction, &QAction::triggered, this, [this] { openBookmarkEditor(std::nullopt); });
    connect(m_syncAction, &QAction::triggered, this, [this] { setShowingSyncSheet(true); });
    connect(m_chestAction, &QAction::triggered, this, [this] { setShowingChestSheet(true); });
    // Only the flag is flipped here. The drawer and the button follow through
    // isTransferDrawerExpandedChanged, so they also follow changes made elsewhere.
    connect(m_drawerAction, &QAction::triggered, this, [this] {
        auto& appState = m_environment.appState;
        appState.setIsTransferDrawerExpanded(!appState.isTransferDrawerExpanded());
    });
}

void DualPaneWorkspaceView::buildMenus()
{
    auto* file = menuBar()->addMenu(uiText("&File"));
    m_refreshAction = file->addAction(uiText("Refresh Both Panes"));
    m_refreshAction->setObjectName(QStringLiteral("refreshBothPanesAction"));
    m_refreshAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)});
    m_refreshAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_refreshAction, &QAction::triggered, this, [this] {
        // Each pane drops its previous load when a new one starts.
        m_environment.appState.bootstrapInitialLoad();
    });
    file->addSeparator();
    m_quitAction = file->addAction(uiText("&Quit"));
    m_quitAction->setObjectName(QStringLiteral("quitAction"));
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quitAction->setMenuRole(QAction::QuitRole);
    // Queued, so that quitting starts from the event loop after the menu action's own handling has
    // returned.
    connect(m_quitAction, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    auto* help = menuBar()->addMenu(uiText("&Help"));
    auto* about = help->addAction(uiText("About Quillmark"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &DualPaneWorkspaceView::showAbout);
    m_checkForUpdatesAction = help->addAction(uiText("Check for Updates…"));
    m_checkForUpdatesAction->setObjectName(QStringLiteral("checkForUpdatesAction"));
    connect(m_checkForUpdatesAction, &QAction::triggered, this,
            [this] { m_environment.updateChecker.checkForUpdatesManually(); });
    m_moreToolsAction = help->addAction(uiText("More Free Mac Tools…"));
    m_moreToolsAction->setObjectName(QStringLiteral("moreToolsAction"));
    connect(m_moreToolsAction, &QAction::triggered, this, [this] { m_environment.appState.setShowMoreTools(true); });
    help->addSeparator();
    m_usageStatsAction = help->addAction(uiText("Share Anonymous Usage Stats"));
    m_usageStatsAction->setObjectName(QStringLiteral("usageStatsAction"));
    m_usageStatsAction->setCheckable(true);
    auto& telemetry = m_environment.telemetry;
    // Set before toggled is connected, so that showing the stored choice does not write it back.
    m_usageStatsAction->setChecked(telemetry.isEnabled());
    connect(m_usageStatsAction, &QAction::toggled, &telemetry, &AnonymousTelemetry::setIsEnabled);
    // Keeps the check mark right when the setting changes outside the menu. setChecked emits
    // toggled only on a real change, so the two connections do not feed each other endlessly.
    connect(&telemetry, &AnonymousTelemetry::isEnabledChanged, this,
            [this] { m_usageStatsAction->setChecked(m_environment.telemetry.isEnabled()); });
    m_privacyAction = help->addAction(uiText("Privacy Statement…"));
    m_privacyAction->setObjectName(QStringLiteral("privacyStatementAction"));
    connect(m_privacyAction, &QAction::triggered, this, [this] { setShowingPrivacyPolicy(true); });
}

void DualPaneWorkspaceView::showAbout()
{
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIconPixmap(windowIcon().pixmap(64, 64));
    box->setWindowTitle(uiText("About Quillmark"));
    box->setText(QStringLiteral("<b>Quillmark</b> ") +
                 QString::fromStdString(m_environment.updateChecker.currentVersion()));
    box->setInformativeText(uiText("A two-pane file manager for cloud and remote storage."));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

void DualPaneWorkspaceView::updateDrawer()
{
    const bool expanded = m_environment.appState.isTransferDrawerExpanded();
    m_drawerPlace->setVisible(expanded);
    // The data must change before updateToolbarIcons runs, since the icon's name is taken from it.
    m_drawerAction->setData(QString::fromLatin1(expanded ? "tray.and.arrow.up.fill" : "tray.and.arrow.up"));
    updateToolbarIcons();
    const auto* help = expanded ? "Hide Transfer Queue Drawer" : "Show Transfer Queue Drawer";
    m_drawerAction->setToolTip(uiText(help));
    m_drawerAction->setStatusTip(uiText(help));
}

void DualPaneWorkspaceView::updateToolbarIcons()
{
    // Symbolic icons take the text colour, so they stay visible on dark palettes.
    const auto color = palette().color(QPalette::ButtonText);
    for (auto* action : {m_addConnectionAction, m_syncAction, m_chestAction, m_drawerAction}) {
        action->setIcon(SymbolIcons::tinted(action->data().toString().toStdString(), color, 22));
    }
}

void DualPaneWorkspaceView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events can arrive again, for example after the window was hidden. The flag limits the
    // launch signal and the first load to one run, and it is set before the signal so that a slot
    // showing the window again cannot start them twice.
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    emit firstShown();
    // The returned task is dropped on purpose: a QCoro task starts when called and goes on without
    // its handle.
    loadBothPanes();
}

QCoro::Task<> DualPaneWorkspaceView::loadBothPanes()
{
    // The workspace outlives the window; the task needs nothing of the window after it starts.
    co_await m_environment.appState.bootstrapInitialLoad();
}

// Sheets -------------------------------------------------------------------

void DualPaneWorkspaceView::openBookmarkEditor(std::optional<ConnectionBookmark> bookmark)
{
    // makeSheet reads m_editingBookmark, so it is set before updateSheets can build the editor. It
    // keeps its value after the editor closes, until the next call replaces it.
    m_editingBookmark = std::move(bookmark);
    m_showingBookmarkEditor = true;
    updateSheets();
}

void DualPaneWorkspaceView::setShowingSyncSheet(bool showing)
{
    // True does not mean the sheet appears now: it waits while another one is up. False closes the
    // sheet if it is presented, or withdraws it if it is still waiting. The chest and privacy
    // setters work alike.
    m_showingSyncSheet = showing;
    updateSheets();
}

void DualPaneWorkspaceView::setShowingChestSheet(bool showing)
{
    m_showingChestSheet = showing;
    updateSheets();
}

void DualPaneWorkspaceView::setShowingPrivacyPolicy(bool showing)
{
    m_showingPrivacyPolicy = showing;
    updateSheets();
}

void DualPaneWorkspaceView::setPresignTarget(std::optional<PresignRequest> target)
{
    m_presignTarget = std::move(target);
    updateSheets();
}

void DualPaneWorkspaceView::setActiveTargetSideForSidebar(PaneSide side)
{
    if (m_activeTargetSideForSidebar != side) {
        m_activeTargetSideForSidebar = side;
        emit activeTargetSideForSidebarChanged();
    }
}

bool DualPaneWorkspaceView::wantsSheet(Sheet sheet) const
{
    // These flags are the only record of what is pending; there is no separate queue. The switch
    // has no default label, so compilers that check enum switches can report a forgotten sheet.
    switch (sheet) {
    case Sheet::bookmarkEditor:
        return m_showingBookmarkEditor;
    case Sheet::folderSync:
        return m_showingSyncSheet;
    case Sheet::chest:
        return m_showingChestSheet;
    case Sheet::moreTools:
        return m_environment.appState.showMoreTools();
    case Sheet::presignedLink:
        return m_presignTarget.has_value();
    case Sheet::privacyPolicy:
        return m_showingPrivacyPolicy;
    }
    return false;
}

void DualPaneWorkspaceView::clearSheetFlag(Sheet sheet)
{
    switch (sheet) {
    case Sheet::bookmarkEditor:
        m_showingBookmarkEditor = false;
        break;
    case Sheet::folderSync:
        m_showingSyncSheet = false;
        break;
    case Sheet::chest:
        m_showingChestSheet = false;
        break;
    case Sheet::moreTools:
        // The change signal of this flag is connected to updateSheets, so this call can re-enter
        // it before sheetFinished is done.
        m_environment.appState.setShowMoreTools(false);
        break;
    case Sheet::presignedLink:
        m_presignTarget.reset();
        break;
    case Sheet::privacyPolicy:
        m_showingPrivacyPolicy = false;
        break;
    }
}

QDialog* DualPaneWorkspaceView::makeSheet(Sheet sheet)
{
    // The window is passed as parent and keeps the sheet until sheetFinished deletes it. The
    // presignedLink case dereferences m_presignTarget, so call this only once wantsSheet has
    // returned true for the same sheet.
    switch (sheet) {
    case Sheet::bookmarkEditor:
        return new BookmarkEditorSheet(m_environment, m_editingBookmark, this);
    case Sheet::folderSync:
        return new FolderSyncSheet(m_environment, this);
    case Sheet::chest:
        return new ChestExportImportSheet(m_environment, this);
    case Sheet::moreTools:
        return new MoreToolsView(m_environment, this);
    case Sheet::presignedLink:
        return new PresignedURLSheet(m_environment, m_presignTarget->item, m_presignTarget->side, this);
    case Sheet::privacyPolicy:
        return new PrivacyPolicySheet(this);
    }
    return nullptr;
}

void DualPaneWorkspaceView::updateSheets()
{
    // While the current sheet is still wanted, other raised flags simply wait.
    if (m_presentedSheet) {
        const auto kind = *m_presentedSheetKind;
        // A link sheet is stale once the target's id differs from the one it was made for. With
        // the sheet for request A up, setPresignTarget(B) makes this true: A is rejected,
        // sheetFinished keeps B as the target, and its call to updateSheets opens a new sheet for
        // B.
        const bool replaced =
            kind == Sheet::presignedLink && m_presignTarget && m_presignTarget->id() != m_presentedPresignID;
        if (wantsSheet(kind) && !replaced) {
            return;
        }
        // Its flag went false (or it shows another request): close it; the
        // finished handler then presents what is pending.
        m_presentedSheet->reject();
        return;
    }
    // With the folder sync and privacy flags both raised, folder sync opens first because it
    // stands earlier in sheetOrder; the privacy sheet follows when it finishes.
    for (const auto sheet : sheetOrder) {
        if (!wantsSheet(sheet)) {
            continue;
        }
        auto* dialog = makeSheet(sheet);
        dialog->setWindowModality(Qt::WindowModal);
        // Pointer, kind and request id are recorded together and before open(), because later
        // calls dereference the kind whenever the pointer is set.
        m_presentedSheet = dialog;
        m_presentedSheetKind = sheet;
        m_presentedPresignID = sheet == Sheet::presignedLink ? m_presignTarget->id() : std::string();
        // The dialog is captured so that sheetFinished can ignore a signal from a sheet that is no
        // longer the presented one.
        connect(dialog, &QDialog::finished, this, [this, dialog] { sheetFinished(dialog); });
        dialog->open();
        emit presentedSheetChanged();
        return;
    }
}

void DualPaneWorkspaceView::sheetFinished(QDialog* sheet)
{
    if (sheet != m_presentedSheet) {
        return;
    }
    const auto kind = *m_presentedSheetKind;
    // Worked out before the recorded id is cleared below, since the comparison needs it.
    const bool replaced =
        kind == Sheet::presignedLink && m_presignTarget && m_presignTarget->id() != m_presentedPresignID;
    // Cleared before clearSheetFlag, which can re-enter updateSheets through AppState. With the
    // pointer still set, that call would try to reject the sheet that has just finished.
    m_presentedSheet = nullptr;
    m_presentedSheetKind.reset();
    m_presentedPresignID.clear();
    // This runs inside the dialog's own finished signal, so deleting it on the spot would destroy
    // the sender while it is still emitting.
    sheet->deleteLater();
    // A link sheet closed to make way for another request keeps the new one.
    if (!replaced) {
        clearSheetFlag(kind);
    }
    emit presentedSheetChanged();
    // If clearSheetFlag has already led to a new sheet, this call finds it wanted and leaves it
    // up.
    updateSheets();
}

// The ssh import alert -----------------------------------------------------

void DualPaneWorkspaceView::setImportAlertMessage(std::optional<QString> message)
{
    m_importAlertMessage = std::move(message);
    updateImportAlert();
}

void DualPaneWorkspaceView::updateImportAlert()
{
    if (!m_importAlertMessage) {
        if (m_importAlert) {
            m_importAlert->close();
        }
        return;
    }
    // A second message while the alert is up replaces its text instead of stacking another alert.
    if (m_importAlert) {
        m_importAlert->setInformativeText(*m_importAlertMessage);
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(uiText("SSH Config Import"));
    alert->setText(uiText("SSH Config Import"));
    alert->setInformativeText(*m_importAlertMessage);
    // The one button is both default and escape button, so Enter, Escape and closing the window
    // all dismiss the alert.
    auto* ok = alert->addButton(uiText("OK"), QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    alert->setEscapeButton(ok);
    m_importAlert = alert;
    // The pointer is cleared here and not left to the deletion, which comes later; a message
    // arriving in between would otherwise be written into a closing alert.
    connect(alert, &QDialog::finished, this, [this] {
        m_importAlert = nullptr;
        m_importAlertMessage.reset();
    });
    alert->open();
}

} // namespace quillmark
