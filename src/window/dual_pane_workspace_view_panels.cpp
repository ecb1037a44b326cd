/*
 * Runs the sidebar's two path panels as coroutines that wait for a choice and then act on
 * AppState. One wraps the chosen folder in a new local bookmark, saves it and selects it in the
 * given pane; the other imports an ssh configuration file and reports success or failure through
 * the window's import alert. Each holds the window by QPointer and tests it again after the wait,
 * before touching it.
 */
#include "window/dual_pane_workspace_view.hpp"

#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include <QDir>

#include "storage/error_description.hpp"
#include "widgets/file_dialogs.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"
#include "workspace/last_path_component.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

// Only the path goes into the bookmark; a local folder has no secret.
ConnectionBookmark localFolderBookmark(const fs::path& folder)
{
    ConnectionBookmark bookmark;
    // A fresh id on each call, so mounting the same folder twice gives two bookmarks with
    // different ids.
    bookmark.id = Uuid::generate();
    bookmark.name = uiText("%1 (Local)").arg(QString::fromStdString(lastPathComponent(folder))).toStdString();
    bookmark.storageProtocol = StorageProtocol::local;
    bookmark.endpoint = folder.string();
    bookmark.port = 0;
    bookmark.initialPath = "/";
    bookmark.usePathStyle = true;
    bookmark.createdAt = Date::now();
    return bookmark;
}

// Both panels run window-modal while the GUI thread goes on; the window may
// close meanwhile, and then nothing more happens.
QCoro::Task<> mountLocalFolder(QPointer<DualPaneWorkspaceView> window, PaneSide side)
{
    FileDialogs::OpenRequest request;
    request.prompt = side == PaneSide::left ? uiText("Open in Left Pane") : uiText("Open in Right Pane");
    request.choosesFolders = true;
    request.allowsMultipleSelection = false;
    auto& dialogs = window->environment().fileDialogs;
    const auto chosen = co_await dialogs.open(window, std::move(request));
    // An empty result means nothing was chosen. The window is tested first, because everything
    // after this goes through it.
    if (!window || chosen.empty()) {
        co_return;
    }
    auto& appState = window->environment().appState;
    const auto bookmark = localFolderBookmark(chosen.front());
    try {
        appState.saveBookmark(bookmark, std::nullopt);
    } catch (const std::exception&) {
        // Opened regardless: the pane shows the folder even when the list could not keep it.
    }
    appState.selectBookmark(bookmark.id, side);
}

QCoro::Task<> importSSHConfig(QPointer<DualPaneWorkspaceView> window)
{
    FileDialogs::OpenRequest request;
    request.prompt = uiText("Import SSH Config");
    request.choosesFolders = false;
    request.allowsMultipleSelection = false;
    // The starting folder's name begins with a dot, as do many files kept near it, so hidden
    // entries have to be visible.
    request.showsHiddenFiles = true;
    request.directory = fs::path(QDir::homePath().toStdString()) / ".ssh";
    auto& dialogs = window->environment().fileDialogs;
    const auto chosen = co_await dialogs.open(window, std::move(request));
    if (!window || chosen.empty()) {
        co_return;
    }
    const auto& file = chosen.front();
    QString message;
    try {
        const int added = window->environment().appState.importSSHConfig(file);
        // Both values go into one arg() call, which replaces them in a single pass; a file name
        // that itself contains "%1" is therefore left as it is.
        message = uiText("Imported %1 SFTP host bookmark(s) from %2.")
                      .arg(QString::number(added), QString::fromStdString(lastPathComponent(file)));
    } catch (const std::exception& error) {
        message = uiText("Failed to import SSH config: %1").arg(QString::fromStdString(errorDescription(error)));
    }
    window->setImportAlertMessage(std::move(message));
}

} // namespace

void DualPaneWorkspaceView::chooseLocalFolderForPane(PaneSide side)
{
    // The call returns when the coroutine first suspends, and the dropped task goes on by itself.
    // Passing this creates the QPointer that notices the window's end.
    mountLocalFolder(this, side);
}

void DualPaneWorkspaceView::importSSHConfigPanel()
{
    importSSHConfig(this);
}

} // namespace quillmark
