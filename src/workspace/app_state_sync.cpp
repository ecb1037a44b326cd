// AppState: folder comparison, folder sync and batch preset runs.

#include "workspace/app_state.hpp"

#include <algorithm>
#include <iterator>

#include <QPointer>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "workspace/background_call.hpp"
#include "workspace/folder_join.hpp"
#include "workspace/transfer_rules.hpp"

namespace quillmark {

namespace {

constexpr const char* sftpMirrorRefusal =
    "Mirror Delete cannot sync from an SFTP connection: its listing holds no real files, so every file in the "
    "target would be deleted.";
constexpr const char* cutSourceMirrorRefusal =
    "Mirror Delete cannot sync this folder: the source folder holds more entries than one listing returns, so "
    "target files it did not list would be deleted.";
constexpr const char* cutTargetMirrorRefusal =
    "Mirror Delete cannot sync this folder: the target folder holds more entries than one listing returns, so "
    "its extra files cannot all be found.";
constexpr const char* stalePlanRefusal =
    "The panes no longer show the folders this comparison was made for. Compare them again before syncing.";

// One file from one client to another. The whole object is held in memory,
// so one that would not fit is refused before it is read, as a transfer is.
struct FileCopy {
    // Shared ownership keeps both clients alive on the worker for the length of the copy, even if
    // the workspace goes away meanwhile.
    std::shared_ptr<const StorageClient> from;
    StorageItem source;
    std::shared_ptr<const StorageClient> to;
    std::string targetPath;
    AppState::MemorySource memory;
    std::stop_token stop;

    void operator()() const
    {
        // Memory is measured when this copy runs, not when the plan was made, so each file is
        // judged by what is available at its turn.
        const auto bound = TransferRules::memoryBoundNow(source.name(), memory);
        // The listed size is tested before any request is sent; the same bound then goes along
        // with the download, since the object may have changed after it was listed.
        bound.check(source.size());
        const auto data = from->downloadWithin(source.path(), bound, stop);
        // The upload starts only once the download has returned everything, so a failed read
        // leaves the target path untouched.
        to->upload(data, targetPath, source.contentType(), stop);
    }
};

// One folder of a comparison. With a refusal text (mirror mode), a listing
// that stopped before the folder's end fails with it.
QCoro::Task<std::vector<StorageItem>> listComparedFolder(QThreadPool& pool, std::shared_ptr<const StorageClient> client,
                                                         std::string path, std::stop_token stop, const char* refusal)
{
    // The closure owns its client, path and stop token because it runs on a pool thread.
    auto list = [client = std::move(client), path = std::move(path), stop = std::move(stop)] {
        return client->listDirectoryWithCompleteness(path, stop);
    };
    auto listing = co_await runInBackground(pool, std::move(list));
    // Without a refusal text a cut listing is accepted and compared as it came.
    if (refusal != nullptr && !listing.isComplete) {
        throw StorageClientError::unsupportedOperation(refusal);
    }
    // The explicit move matters: a member of a local is not moved implicitly on return, so a large
    // listing would be copied.
    co_return std::move(listing.items);
}

} // namespace

QCoro::Task<FolderSyncEngine::DiffSummary> AppState::computeSyncDiff(bool mirrorDeleteExtras)
{
    // Both bookmarks are copied here, so later edits to the saved list don't change what this
    // comparison works with.
    const auto source = bookmark(m_leftPane->selectedBookmarkID());
    const auto target = bookmark(m_rightPane->selectedBookmarkID());
    if (!source || !target) {
        throw StorageClientError::connectionFailed("Select both Left (Source) and Right (Target) connections first.");
    }
    // Only the source is tested, because mirror mode deletes what the source listing lacks; an
    // SFTP target passes this check.
    if (mirrorDeleteExtras && source->storageProtocol == StorageProtocol::sftp) {
        throw StorageClientError::unsupportedOperation(sftpMirrorRefusal);
    }
    // The plan keys and records the folders that were actually listed, even
    // when a pane moves on while the listings run.
    FolderSyncEngine::ComparedFolders folders{*source, m_leftPane->currentPath(), *target, m_rightPane->currentPath()};
    const auto sourceClient = makeClient(*source);
    const auto targetClient = makeClient(*target);
    const auto stop = m_workspaceStop.get_token();
    // The workspace can be destroyed while a listing is awaited. The pointer then turns null, and
    // it must be tested after each await before any member is used again.
    QPointer<AppState> self(this);

    // One after the other: the target is listed once the source has arrived.
    auto listSource = listComparedFolder(m_operationPool, sourceClient, folders.sourcePath, stop,
                                         mirrorDeleteExtras ? cutSourceMirrorRefusal : nullptr);
    auto sourceItems = co_await std::move(listSource);
    if (!self) {
        throw OperationCancelled();
    }
    // A source that failed or was refused as cut has already thrown, so the target server gets no
    // request in that case.
    auto listTarget = listComparedFolder(m_operationPool, targetClient, folders.targetPath, stop,
                                         mirrorDeleteExtras ? cutTargetMirrorRefusal : nullptr);
    auto targetItems = co_await std::move(listTarget);
    if (!self) {
        throw OperationCancelled();
    }

    // Large folders are compared off the GUI thread.
    const bool compareETags = FolderSyncEngine::etagsComparable(folders.sourceBookmark.storageProtocol,
                                                                folders.targetBookmark.storageProtocol);
    // The lambda is mutable so that it can move its captured lists into the comparison; a const
    // closure would copy them.
    auto compare = [sourceItems = std::move(sourceItems), sourcePath = folders.sourcePath,
                    targetItems = std::move(targetItems), targetPath = folders.targetPath, mirrorDeleteExtras,
                    compareETags]() mutable {
        return FolderSyncEngine::computeDiff(std::move(sourceItems), sourcePath, std::move(targetItems), targetPath,
                                             mirrorDeleteExtras, compareETags);
    };
    auto summary = co_await runInBackground(m_operationPool, std::move(compare));
    if (!self) {
        throw OperationCancelled();
    }
    // The folders are moved into the summary last, as the steps above still read them.
    // executeSyncDiff later matches them against the panes.
    summary.comparedFolders = std::move(folders);
    co_return summary;
}

QCoro::Task<std::int64_t> AppState::executeSyncDiff(FolderSyncEngine::DiffSummary summary)
{
    const auto source = bookmark(m_leftPane->selectedBookmarkID());
    const auto target = bookmark(m_rightPane->selectedBookmarkID());
    if (!source || !target) {
        throw StorageClientError::connectionFailed("Select both Left and Right connections first.");
    }
    // A plan names items of the connections and folders it was made for; run
    // anywhere else it would copy to and delete from the wrong place.
    const FolderSyncEngine::ComparedFolders shown{*source, m_leftPane->currentPath(), *target,
                                                  m_rightPane->currentPath()};
    // A plan made while the left pane showed /a is refused once that pane shows /b, before any
    // file is touched.
    if (summary.comparedFolders != shown) {
        throw StorageClientError::connectionFailed(stalePlanRefusal);
    }
    const auto sourceClient = makeClient(*source);
    const auto targetClient = makeClient(*target);
    // The user may navigate while the plan runs; with the path fixed here, later entries still
    // land in the folder that was compared.
    const std::string folder = m_rightPane->currentPath(); // read once, before the first copy
    const auto stop = m_workspaceStop.get_token();
    QPointer<AppState> self(this);

    std::int64_t count = 0;
    // The summary was taken by value and lives in the coroutine, so references to its entries stay
    // valid across the awaits.
    for (const auto& entry : summary.entries) {
        const auto action = entry.action();
        if ((action == SyncAction::uploadNew || action == SyncAction::updateTarget) && entry.sourceItem()) {
            FileCopy copy{.from = sourceClient,
                          .source = *entry.sourceItem(),
                          .to = targetClient,
                          .targetPath = entryPathIn(folder, entry.relativePath()),
                          .memory = m_memorySource,
                          .stop = stop};
            // Awaiting each entry keeps the plan's order and holds one file of this run in memory
            // at a time. An error ends the run here: earlier changes stay, later entries are not
            // tried.
            co_await runInBackground(m_operationPool, std::move(copy));
        } else if (action == SyncAction::deleteTargetOnly && entry.targetItem()) {
            auto remove = [targetClient, path = entry.targetItem()->path(), stop] {
                targetClient->deletePath(path, stop);
            };
            co_await runInBackground(m_operationPool, std::move(remove));
        } else {
            // Entries with nothing to do, or without the item their action needs, are not counted:
            // two copies, one delete and four such entries return 3.
            continue;
        }
        if (!self) {
            throw OperationCancelled();
        }
        ++count;
    }
    // Only the target folder was changed, so only the right pane reloads. Nothing but the local
    // count is used afterwards, so no further check of self is needed.
    co_await refreshPane(PaneSide::right);
    co_return count;
}

QCoro::Task<std::int64_t> AppState::executeBatchPreset(BatchTransferPreset preset)
{
    const auto source = bookmark(preset.sourceBookmarkID);
    if (!source) {
        throw StorageClientError::connectionFailed("Source bookmark not found.");
    }
    const auto sourceClient = makeClient(*source);
    const auto stop = m_workspaceStop.get_token();
    QPointer<AppState> self(this);

    auto listSource = [sourceClient, path = preset.sourcePath, stop] {
        return sourceClient->listDirectory(path, stop);
    };
    const auto items = co_await runInBackground(m_operationPool, std::move(listSource));
    if (!self) {
        throw OperationCancelled();
    }
    // Folders are dropped and not descended into, so only files directly in the source listing are
    // copied.
    std::vector<StorageItem> files;
    std::copy_if(items.begin(), items.end(), std::back_inserter(files),
                 [](const StorageItem& item) { return !item.isDirectory(); });

    // Counts copies, not files: three files sent to two targets give 6, or 3 if one of those
    // targets no longer has a bookmark.
    std::int64_t count = 0;
    for (const auto& targetID : preset.targetBookmarkIDs) {
        // Each target is looked up at its turn, so one deleted during the run is skipped without
        // failing the others.
        const auto target = bookmark(targetID);
        if (!target) {
            continue;
        }
        const auto targetClient = makeClient(*target);
        // Each target gets its own download of every file.
        for (const auto& file : files) {
            FileCopy copy{.from = sourceClient,
                          .source = file,
                          .to = targetClient,
                          .targetPath = entryPathIn(preset.targetPath, file.name()),
                          .memory = m_memorySource,
                          .stop = stop};
            // The first failed copy ends the whole run, including the targets still to come.
            co_await runInBackground(m_operationPool, std::move(copy));
            if (!self) {
                throw OperationCancelled();
            }
            ++count;
        }
    }
    // The preset names its own folders, so either pane may be showing one that changed; both
    // reload, one after the other.
    co_await refreshPane(PaneSide::left);
    if (!self) {
        throw OperationCancelled();
    }
    co_await refreshPane(PaneSide::right);
    co_return count;
}

} // namespace quillmark
