#include "workspace/app_state.hpp"

#include <utility>

#include <QPointer>

#include "storage/error_description.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/unicode_text.hpp"
#include "workspace/background_call.hpp"
#include "workspace/folder_join.hpp"

namespace quillmark {

QCoro::Task<> AppState::createFolder(std::string named, PaneSide side)
{
    // Only "/" and space are trimmed; tabs and newlines stay part of the name.
    const auto name = trimmingCharacters(named, "/ ");
    if (name.empty()) {
        co_return;
    }
    const auto selected = bookmark(pane(side).selectedBookmarkID());
    if (!selected) {
        co_return;
    }
    // Slashes inside the name stay: "a/b" makes a nested folder.
    auto folderPath = folderJoin(pane(side).currentPath(), name) + "/";
    auto create = [folderPath = std::move(folderPath)](const StorageClient& client, std::stop_token stop) {
        client.createDirectory(folderPath, stop);
    };
    co_await changeFolder(*selected, side, std::move(create));
}

QCoro::Task<> AppState::deleteItem(StorageItem item, PaneSide side)
{
    if (item.isParentDirectory()) {
        co_return;
    }
    const auto selected = bookmark(pane(side).selectedBookmarkID());
    if (!selected) {
        co_return;
    }
    // A folder is passed on as well; what deleting it means is the backend's matter.
    auto remove = [path = item.path()](const StorageClient& client, std::stop_token stop) {
        client.deletePath(path, stop);
    };
    co_await changeFolder(*selected, side, std::move(remove));
}

QCoro::Task<> AppState::changeFolder(ConnectionBookmark bookmark, PaneSide side,
                                     std::function<void(const StorageClient&, std::stop_token)> change)
{
    QPointer<AppState> self(this);
    auto work = [factory = m_clientFactory, keychain = &m_keychain, bookmark = std::move(bookmark),
                 change = std::move(change),
                 stop = m_workspaceStop.get_token()] { change(*factory(bookmark, *keychain), stop); };
    std::optional<std::string> failure;
    try {
        co_await runInBackground(m_operationPool, std::move(work));
    } catch (const OperationCancelled&) {
        // Only a closing workspace stops a folder change; nothing is left to show.
        co_return;
    } catch (const std::exception& error) {
        failure = errorDescription(error);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The listed items stay; the next load of the pane clears the text.
        pane(side).setErrorMessage(std::move(failure));
        co_return;
    }
    co_await refreshPane(side);
}

QCoro::Task<std::string> AppState::generatePresignedURL(StorageItem item, PaneSide side, std::int64_t expiresIn)
{
    // The row check comes first, whatever the pane holds.
    if (item.isParentDirectory()) {
        throw StorageClientError::unsupportedOperation("Cannot generate a presigned URL for the parent directory.");
    }
    const auto selected = bookmark(pane(side).selectedBookmarkID());
    if (!selected) {
        throw StorageClientError::connectionFailed("No active connection in pane.");
    }
    auto presign = [factory = m_clientFactory, keychain = &m_keychain, bookmark = *selected, path = item.path(),
                    expiresIn, stop = m_workspaceStop.get_token()] {
        return factory(bookmark, *keychain)->generatePresignedURL(path, expiresIn, stop);
    };
    co_return co_await runInBackground(m_operationPool, std::move(presign));
}

} // namespace quillmark
