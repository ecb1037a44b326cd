#include "workspace/app_state.hpp"

#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include <QPointer>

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

std::stop_token AppState::beginTransfer(const TransferItem& row)
{
    std::stop_source stop;
    m_activeTransferTasks[row.id] = stop;
    emit transferAboutToBeInserted(0);
    m_transfers.insert(m_transfers.begin(), row);
    emit transferInserted(0);
    emit transfersChanged();
    setIsTransferDrawerExpanded(true);
    return stop.get_token();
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
    if (moved) {
        updateTransfer(rowID,
                       [&](TransferItem& row) { TransferRules::applyCompletion(row, *moved, secondsSince(started)); });
        if (reloaded) {
            co_await refreshPane(*reloaded);
            if (!self) {
                co_return;
            }
        }
    }
    endTransfer(rowID);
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
    auto stop = beginTransfer(row);
    // The task runs on by itself; its row and its stop handle are its handles.
    const auto started = TransferClock::now();
    superviseTransfer(
        row.id, started, to,
        copyBetweenPanes(*source, *target, item, row.id, std::move(destinationPath), started, std::move(stop)));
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
    co_await runInBackground(m_transferPool, std::move(send));
    throwIfStopped(stop);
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
    auto stop = beginTransfer(row);
    superviseTransfer(row.id, TransferClock::now(), to,
                      uploadFile(*target, fileURL, std::move(destinationPath), std::move(stop)));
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
    auto stop = beginTransfer(row);
    // Nothing is reloaded: the save location is no pane's folder.
    superviseTransfer(row.id, TransferClock::now(), std::nullopt, saveDownload(*source, item, saveTo, std::move(stop)));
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
    if (const auto task = m_activeTransferTasks.find(id); task != m_activeTransferTasks.end()) {
        task->second.request_stop();
    }
    // At once, whatever the row's state; the task says so again when it stops.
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
