#include "workspace/app_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include <QPointer>

#include <QCoroTimer>

#include "storage/entry_name.hpp"
#include "storage/error_description.hpp"
#include "storage/local_file_provider.hpp"
#include "storage/operation_cancelled.hpp"
#include "workspace/background_call.hpp"
#include "workspace/folder_join.hpp"
#include "workspace/last_path_component.hpp"
#include "workspace/transfer_rules.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::int64_t signedSize(std::size_t size)
{
    return static_cast<std::int64_t>(std::min<std::size_t>(size, std::numeric_limits<std::int64_t>::max()));
}

// A plain file of the local disk seen through the local folder backend, so
// its reads and atomic writes (errors naming the file, stop checks, a
// temporary file renamed into place) are the backend's own.
struct LocalFile {
    LocalFileProvider folder;
    std::string path;

    explicit LocalFile(const fs::path& file)
        : folder(file.has_parent_path() ? file.parent_path() : fs::path(".")), path("/" + lastPathComponent(file))
    {
    }
};

// The whole object: refused at once when its listed size does not fit, and
// by the client when the size it finds, or the body, outgrows the bound.
ByteBuffer downloadWhole(const StorageClient& client, const StorageItem& item, const AppState::MemorySource& memory,
                         const std::stop_token& stop)
{
    const auto bound = TransferRules::memoryBoundNow(item.name(), memory);
    bound.check(item.size());
    return client.downloadWithin(item.path(), bound, stop);
}

struct Downloaded {
    std::shared_ptr<const StorageClient> target;
    ByteBuffer data;
};

} // namespace

void AppState::beginTransfer(TransferItem row, std::optional<PaneSide> reloaded, TransferSteps steps)
{
    // Queued rows go first, in the order they were made: a new one waits
    // behind them even when a slot is free this moment.
    const bool startsNow =
        m_runningTransfers < m_transferConcurrency && m_queuedTransfers.empty() && !m_workspaceStop.stop_requested();
    row.status = startsNow ? TransferStatus::running : TransferStatus::queued;
    m_activeTransferTasks[row.id] = std::stop_source();
    emit transferAboutToBeInserted(0);
    m_transfers.insert(m_transfers.begin(), row);
    emit transferInserted(0);
    emit transfersChanged();
    setIsTransferDrawerExpanded(true);
    QueuedTransfer transfer{row.id, reloaded, std::move(steps)};
    if (startsNow) {
        startTransfer(std::move(transfer));
    } else {
        m_queuedTransfers.push_back(std::move(transfer));
    }
}

void AppState::startTransfer(QueuedTransfer transfer)
{
    ++m_runningTransfers;
    const auto stop = m_activeTransferTasks[transfer.rowID].get_token();
    const auto started = TransferClock::now();
    // The task runs on by itself; its row and its stop handle are its handles.
    superviseTransfer(transfer.rowID, started, transfer.reloaded, transfer.steps(stop, started));
}

void AppState::startQueuedTransfers()
{
    while (m_runningTransfers < m_transferConcurrency && !m_queuedTransfers.empty() &&
           !m_workspaceStop.stop_requested()) {
        auto next = std::move(m_queuedTransfers.front());
        m_queuedTransfers.pop_front();
        updateTransfer(next.rowID, [](TransferItem& row) {
            row.status = TransferStatus::running;
            row.startedAt = Date::now();
        });
        startTransfer(std::move(next));
    }
}

void AppState::setTransferConcurrency(int count)
{
    m_transferConcurrency = std::max(count, 1);
    // A running transfer holds one worker at a time.
    m_transferPool.setMaxThreadCount(m_transferConcurrency);
    startQueuedTransfers();
}

void AppState::reloadAfterTransfers(PaneSide side)
{
    auto& reloads = m_transferReloads[side];
    if (reloads.running) {
        reloads.again = true;
        return;
    }
    runTransferReloads(side);
}

QCoro::Task<> AppState::runTransferReloads(PaneSide side)
{
    QPointer<AppState> self(this);
    m_transferReloads[side].running = true;
    do {
        m_transferReloads[side].again = false;
        const auto began = TransferClock::now();
        co_await refreshPane(side);
        if (!self) {
            co_return;
        }
        // While many transfers end, the folder's server answers their
        // requests most of the time and listings of the growing folder at
        // most a quarter of it.
        if (m_transferReloads[side].again) {
            co_await QCoro::sleepFor(3 * (TransferClock::now() - began));
            if (!self) {
                co_return;
            }
        }
    } while (m_transferReloads[side].again);
    m_transferReloads[side].running = false;
}

void AppState::updateTransfer(const Uuid& rowID, const std::function<void(TransferItem&)>& change)
{
    const auto row = std::find_if(m_transfers.begin(), m_transfers.end(),
                                  [&](const TransferItem& candidate) { return candidate.id == rowID; });
    if (row == m_transfers.end()) {
        return;
    }
    change(*row);
    emit transferUpdated(static_cast<int>(row - m_transfers.begin()));
    emit transfersChanged();
}

void AppState::endTransfer(const Uuid& rowID)
{
    m_activeTransferTasks.erase(rowID);
}

QCoro::Task<> AppState::superviseTransfer(Uuid rowID, TransferClock::time_point started,
                                          std::optional<PaneSide> reloaded, QCoro::Task<std::int64_t> steps)
{
    QPointer<AppState> self(this);
    std::optional<std::int64_t> moved;
    try {
        moved = co_await std::move(steps);
    } catch (const OperationCancelled&) {
        if (self) {
            updateTransfer(rowID, &TransferRules::applyCancellation);
        }
    } catch (const std::exception& error) {
        if (self) {
            updateTransfer(rowID,
                           [&](TransferItem& row) { TransferRules::applyFailure(row, errorDescription(error)); });
        }
    }
    // A workspace that is gone has told its transfers to stop; nothing is left to show.
    if (!self) {
        co_return;
    }
    // Past its commit point a transfer is complete, even when a cancel came meanwhile.
    if (moved) {
        updateTransfer(rowID,
                       [&](TransferItem& row) { TransferRules::applyCompletion(row, *moved, secondsSince(started)); });
    }
    endTransfer(rowID);
    --m_runningTransfers;
    startQueuedTransfers();
    if (moved && reloaded) {
        reloadAfterTransfers(*reloaded);
    }
}

void AppState::transferItem(const StorageItem& item, PaneSide from, PaneSide to)
{
    // A name that is no single path component would lead the copy out of the target folder.
    if (item.isDirectory() || item.isParentDirectory() || !isEntryName(item.name())) {
        return;
    }
    const auto source = bookmark(pane(from).selectedBookmarkID());
    const auto target = bookmark(pane(to).selectedBookmarkID());
    if (!source || !target) {
        return;
    }
    auto destinationPath = folderJoin(pane(to).currentPath(), item.name());
    const auto row = TransferRules::newRow(
        item.name(), source->name + ":" + item.path(), target->name + ":" + destinationPath,
        TransferRules::direction(source->storageProtocol, target->storageProtocol), item.size(), Date::now());
    beginTransfer(
        row, to,
        [this, source = *source, target = *target, item, rowID = row.id,
         destinationPath = std::move(destinationPath)](std::stop_token stop, TransferClock::time_point started) {
            return copyBetweenPanes(source, target, item, rowID, destinationPath, started, std::move(stop));
        });
}

QCoro::Task<std::int64_t> AppState::copyBetweenPanes(ConnectionBookmark source, ConnectionBookmark target,
                                                     StorageItem item, Uuid rowID, std::string destinationPath,
                                                     TransferClock::time_point started, std::stop_token stop)
{
    QPointer<AppState> self(this);
    // Fresh clients: a transfer never shares one with a pane listing.
    auto fetch = [factory = m_clientFactory, keychain = &m_keychain, source, target, item, memory = m_memorySource,
                  stop]() -> Downloaded {
        const auto sourceClient = factory(source, *keychain);
        auto targetClient = factory(target, *keychain);
        auto data = downloadWhole(*sourceClient, item, memory, stop);
        return Downloaded{std::move(targetClient), std::move(data)};
    };
    auto downloaded = co_await runInBackground(m_transferPool, std::move(fetch));
    if (!self) {
        co_return 0;
    }
    throwIfStopped(stop);
    const auto bytes = signedSize(downloaded.data.size());
    updateTransfer(rowID, [&](TransferItem& row) { TransferRules::applyHalfway(row, bytes, secondsSince(started)); });

    // The bytes move into the upload: the object is held in memory once.
    auto send = [client = std::move(downloaded.target), data = std::move(downloaded.data), path = destinationPath,
                 contentType = item.contentType(), stop] { client->upload(data, path, contentType, stop); };
    // Once the upload has returned the file is in place: no stop can undo it.
    co_await runInBackground(m_transferPool, std::move(send));
    co_return bytes;
}

void AppState::uploadLocalFile(const fs::path& fileURL, PaneSide to)
{
    const auto target = bookmark(pane(to).selectedBookmarkID());
    if (!target) {
        return;
    }
    auto fileName = lastPathComponent(fileURL);
    auto destinationPath = folderJoin(pane(to).currentPath(), fileName);
    // An unreadable file still gets its row; reading it in the task then
    // fails with the reason.
    std::error_code error;
    const auto size = fs::file_size(fileURL, error);
    const std::int64_t totalBytes = error ? 1 : signedSize(static_cast<std::size_t>(size));
    const auto row = TransferRules::newRow(std::move(fileName), fileURL.string(), target->name + ":" + destinationPath,
                                           TransferDirection::upload, totalBytes, Date::now());
    beginTransfer(row, to,
                  [this, target = *target, fileURL,
                   destinationPath = std::move(destinationPath)](std::stop_token stop, TransferClock::time_point) {
                      return uploadFile(target, fileURL, destinationPath, std::move(stop));
                  });
}

QCoro::Task<std::int64_t> AppState::uploadFile(ConnectionBookmark target, fs::path fileURL, std::string destinationPath,
                                               std::stop_token stop)
{
    QPointer<AppState> self(this);
    // The file's size is checked before it is read.
    auto read = [fileURL, memory = m_memorySource, stop] {
        const LocalFile file(fileURL);
        return file.folder.downloadWithin(file.path, TransferRules::memoryBoundNow(lastPathComponent(fileURL), memory),
                                          stop);
    };
    auto data = co_await runInBackground(m_transferPool, std::move(read));
    if (!self) {
        co_return 0;
    }
    throwIfStopped(stop);
    const auto bytes = signedSize(data.size());
    auto send = [factory = m_clientFactory, keychain = &m_keychain, target, data = std::move(data),
                 path = destinationPath, stop] { factory(target, *keychain)->upload(data, path, std::nullopt, stop); };
    co_await runInBackground(m_transferPool, std::move(send));
    // No cancellation check here: an upload that finished is reported as
    // completed, even when a stop came too late to stop it.
    co_return bytes;
}

void AppState::downloadItem(const StorageItem& item, PaneSide from, const fs::path& saveTo)
{
    if (item.isDirectory() || item.isParentDirectory()) {
        return;
    }
    const auto source = bookmark(pane(from).selectedBookmarkID());
    if (!source) {
        return;
    }
    const auto row = TransferRules::newRow(item.name(), source->name + ":" + item.path(), saveTo.string(),
                                           TransferDirection::download, item.size(), Date::now());
    // Nothing is reloaded: the save location is no pane's folder.
    beginTransfer(row, std::nullopt,
                  [this, source = *source, item, saveTo](std::stop_token stop, TransferClock::time_point) {
                      return saveDownload(source, item, saveTo, std::move(stop));
                  });
}

QCoro::Task<std::int64_t> AppState::saveDownload(ConnectionBookmark source, StorageItem item, fs::path saveTo,
                                                 std::stop_token stop)
{
    QPointer<AppState> self(this);
    auto fetch = [factory = m_clientFactory, keychain = &m_keychain, source, item, memory = m_memorySource, stop] {
        return downloadWhole(*factory(source, *keychain), item, memory, stop);
    };
    auto data = co_await runInBackground(m_transferPool, std::move(fetch));
    if (!self) {
        co_return 0;
    }
    throwIfStopped(stop);
    const auto bytes = signedSize(data.size());
    // Written aside and renamed into place: a stop or a failure while writing
    // leaves whatever was at the save location untouched.
    auto save = [saveTo, data = std::move(data), stop] {
        const LocalFile file(saveTo);
        file.folder.upload(data, file.path, std::nullopt, stop);
    };
    co_await runInBackground(m_transferPool, std::move(save));
    co_return bytes;
}

void AppState::cancelTransfer(const Uuid& id)
{
    const auto row = std::find_if(m_transfers.begin(), m_transfers.end(),
                                  [&](const TransferItem& candidate) { return candidate.id == id; });
    // A finished row keeps what happened to it.
    if (row == m_transfers.end() || (row->status != TransferStatus::queued && row->status != TransferStatus::running)) {
        return;
    }
    if (const auto queued = std::find_if(m_queuedTransfers.begin(), m_queuedTransfers.end(),
                                         [&](const QueuedTransfer& transfer) { return transfer.rowID == id; });
        queued != m_queuedTransfers.end()) {
        m_queuedTransfers.erase(queued);
        endTransfer(id);
    } else if (const auto task = m_activeTransferTasks.find(id); task != m_activeTransferTasks.end()) {
        task->second.request_stop();
    }
    // At once; the task says so again when it stops, or ends the row
    // completed when its file was already in place.
    updateTransfer(id, &TransferRules::applyCancellation);
}

void AppState::clearCompletedTransfers()
{
    const auto finished = [this](int row) {
        const auto status = m_transfers[static_cast<std::size_t>(row)].status;
        return status == TransferStatus::completed || status == TransferStatus::cancelled;
    };
    // One run of adjacent finished rows at a time, from the end, so the rows
    // before each run keep their places.
    for (int last = static_cast<int>(m_transfers.size()) - 1; last >= 0; --last) {
        if (!finished(last)) {
            continue;
        }
        int first = last;
        while (first > 0 && finished(first - 1)) {
            --first;
        }
        emit transfersAboutToBeRemoved(first, last);
        m_transfers.erase(m_transfers.begin() + first, m_transfers.begin() + last + 1);
        emit transfersRemoved(first, last);
        last = first;
    }
    emit transfersChanged();
}

} // namespace quillmark
