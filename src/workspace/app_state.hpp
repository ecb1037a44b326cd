#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QThreadPool>

#include <QCoroTask>

#include "storage/batch_transfer_preset.hpp"
#include "storage/byte_buffer.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client.hpp"
#include "storage/transfer_item.hpp"
#include "workspace/folder_sync_engine.hpp"
#include "workspace/pane_side.hpp"
#include "workspace/pane_state.hpp"

namespace quillmark {

// The workspace: saved bookmarks and presets, the two panes, the transfer
// list, and every storage operation the views start. Lives on the GUI
// thread; blocking storage work runs on worker pools and comes back here.
class AppState : public QObject {
    Q_OBJECT

public:
    static constexpr const char* bookmarksKey = "com.quillmark.mac.bookmarks.v1";
    static constexpr const char* batchPresetsKey = "com.quillmark.mac.batchPresets.v1";
    // Where a stored list that held records which did not decode is kept,
    // as it was, before the first write replaces it.
    static constexpr const char* bookmarksBackupKey = "com.quillmark.mac.bookmarks.v1.unreadable";
    static constexpr const char* batchPresetsBackupKey = "com.quillmark.mac.batchPresets.v1.unreadable";
    // How many transfers may run at once, read at start-up; the others wait
    // as queued rows. A thousand at once would run out of open files and
    // flood the server.
    static constexpr const char* transferConcurrencyKey = "com.quillmark.transfers.concurrency";
    static constexpr int defaultTransferConcurrency = 8;

    // Makes the client for a bookmark; the default asks StorageEngine with
    // the shared demo store. Tests put their own clients in its place.
    using ClientFactory =
        std::function<std::shared_ptr<const StorageClient>(const ConnectionBookmark&, const KeychainService&)>;

    // defaults is the user defaults store; it must outlive the workspace.
    AppState(const KeychainService& keychain, QSettings& defaults, ClientFactory clientFactory = {},
             QObject* parent = nullptr);
    // Stops its work first (see stopAllWork), then waits for the workers.
    ~AppState() override;

    // Tells every running listing, transfer, sync, batch run, folder change
    // and presigned-link request to stop, without waiting for any of them.
    // The application calls it on quit so that waiting for the workers
    // afterwards is short even while a request hangs on a silent server.
    void stopAllWork();

    const std::vector<ConnectionBookmark>& bookmarks() const { return m_bookmarks; }
    const std::vector<BatchTransferPreset>& batchPresets() const { return m_batchPresets; }
    PaneState& leftPane() const { return *m_leftPane; }
    PaneState& rightPane() const { return *m_rightPane; }
    const std::vector<TransferItem>& transfers() const { return m_transfers; }
    bool isTransferDrawerExpanded() const { return m_isTransferDrawerExpanded; }
    bool showMoreTools() const { return m_showMoreTools; }
    const KeychainService& keychain() const { return m_keychain; }

    void setIsTransferDrawerExpanded(bool expanded);
    void setShowMoreTools(bool show);

    PaneState& pane(PaneSide side) const;
    std::optional<ConnectionBookmark> bookmark(const std::optional<Uuid>& id) const;

    // Bookmarks and presets. saveBookmark throws KeychainService::KeychainError
    // and then leaves the list as it was before the call.
    void saveBookmark(const ConnectionBookmark& bookmark, const std::optional<std::string>& secret);
    void deleteBookmark(const ConnectionBookmark& bookmark);
    void addBatchPreset(const BatchTransferPreset& preset);
    void deleteBatchPreset(const BatchTransferPreset& preset);
    // Adds the SFTP hosts of an ssh client configuration file that are not
    // there yet (same name and endpoint); returns how many were added.
    int importSSHConfig(const std::filesystem::path& file);
    ByteBuffer exportEncryptedChest(const std::string& passphrase);
    // Saves every bookmark of the archive with its secret; returns how many the archive holds.
    int importEncryptedChest(const ByteBuffer& data, const std::string& passphrase);

    // Pane loading and navigation. None of them fails: a listing error lands
    // in the pane's errorMessage.
    QCoro::Task<> bootstrapInitialLoad();
    QCoro::Task<> refreshPane(PaneSide side);
    QCoro::Task<> selectBookmark(Uuid id, PaneSide side);
    QCoro::Task<> navigate(PaneSide side, std::string path);
    QCoro::Task<> navigateUp(PaneSide side);

    // Folder sync and batch runs. Each runs to its end inside the caller's
    // task, adds no transfer rows, and throws the first error it meets:
    // StorageClientError with the text to show, or a client's own error.
    //
    // Compares the left pane's folder (the source) with the right pane's (the
    // target). Mirror mode refuses an SFTP source (it lists no real files)
    // and a listing that stopped before its folder's end, rather than plan
    // to delete files it never saw.
    QCoro::Task<FolderSyncEngine::DiffSummary> computeSyncDiff(bool mirrorDeleteExtras);
    // Carries out a plan, in order, while both panes still show the bookmarks
    // and folders it was computed for; returns the file operations done.
    QCoro::Task<std::int64_t> executeSyncDiff(FolderSyncEngine::DiffSummary summary);
    // Copies the files of the preset's source folder into its folder of each
    // target bookmark; returns the copies made. Never deletes.
    QCoro::Task<std::int64_t> executeBatchPreset(BatchTransferPreset preset);
    // End of folder sync and batch runs.

    // The bytes the system can give the application now, or nothing when not
    // known; called on transfer workers. Each transfer refuses an object
    // larger than that, less a margin, rather than run out of memory. Unset,
    // it is SystemMemory::availableBytes; tests give a small fake figure.
    using MemorySource = std::function<std::optional<std::int64_t>()>;
    void setMemorySource(MemorySource source) { m_memorySource = std::move(source); }

    // Transfers and file operations ------------------------------------------
    // A transfer operation returns once its row is first in transfers; the
    // work starts at once while fewer than transferConcurrency() transfers
    // run, else the row waits as queued and starts, in the order the rows
    // were made, as running ones end. The outcome shows only in the row. A
    // folder or the ".." row, or a pane without a bookmark, starts nothing.
    void transferItem(const StorageItem& item, PaneSide from, PaneSide to);
    void uploadLocalFile(const std::filesystem::path& fileURL, PaneSide to);
    // Writes the file atomically: an existing one stays whole until the new
    // content is complete, and a failed or cancelled download leaves none.
    void downloadItem(const StorageItem& item, PaneSide from, const std::filesystem::path& saveTo);
    // A queued or running row turns cancelled at once and its request is
    // told to stop; a finished row stays as it is. A transfer that had
    // already passed the point where its file is in place (the last byte of
    // its upload, the rename of a local write) still ends completed.
    void cancelTransfer(const Uuid& id);
    int transferConcurrency() const { return m_transferConcurrency; }
    // At least 1; more room starts queued transfers at once.
    void setTransferConcurrency(int count);
    // Drops the completed and cancelled rows; the others keep their order.
    void clearCompletedTransfers();
    // Neither fails: an error lands in the pane's errorMessage, success
    // reloads the pane.
    QCoro::Task<> createFolder(std::string named, PaneSide side);
    QCoro::Task<> deleteItem(StorageItem item, PaneSide side);
    // Throws StorageClientError, or the client's own error unchanged.
    QCoro::Task<std::string> generatePresignedURL(StorageItem item, PaneSide side, std::int64_t expiresIn);

private:
    using TransferClock = std::chrono::steady_clock;
    // The steps of each kind of transfer: they move the bytes and give their
    // count, or throw the stop or failure that ended them.
    QCoro::Task<std::int64_t> copyBetweenPanes(ConnectionBookmark source, ConnectionBookmark target, StorageItem item,
                                               Uuid rowID, std::string destinationPath,
                                               TransferClock::time_point started, std::stop_token stop);
    QCoro::Task<std::int64_t> uploadFile(ConnectionBookmark target, std::filesystem::path fileURL,
                                         std::string destinationPath, std::stop_token stop);
    QCoro::Task<std::int64_t> saveDownload(ConnectionBookmark source, StorageItem item, std::filesystem::path saveTo,
                                           std::stop_token stop);
    // A transfer's steps, made when its turn comes.
    using TransferSteps = std::function<QCoro::Task<std::int64_t>(std::stop_token, TransferClock::time_point)>;
    struct QueuedTransfer {
        Uuid rowID;
        std::optional<PaneSide> reloaded;
        TransferSteps steps;
    };
    // Awaits a transfer's steps and writes their outcome into its row; a
    // completed transfer into a pane then asks for a reload of that pane.
    QCoro::Task<> superviseTransfer(Uuid rowID, TransferClock::time_point started, std::optional<PaneSide> reloaded,
                                    QCoro::Task<std::int64_t> steps);
    // Puts the row first, opens the drawer and registers the row's stop
    // handle, then starts the transfer or queues it behind the others.
    void beginTransfer(TransferItem row, std::optional<PaneSide> reloaded, TransferSteps steps);
    void startTransfer(QueuedTransfer transfer);
    void startQueuedTransfers();
    // One reload of a pane at a time after transfers into it, and one more
    // when more of them finished meanwhile, so a thousand small uploads
    // never ask the server for a thousand listings.
    void reloadAfterTransfers(PaneSide side);
    QCoro::Task<> runTransferReloads(PaneSide side);
    // Rows move while transfers run: each change finds its row again by id.
    void updateTransfer(const Uuid& rowID, const std::function<void(TransferItem&)>& change);
    void endTransfer(const Uuid& rowID);
    QCoro::Task<> changeFolder(ConnectionBookmark bookmark, PaneSide side,
                               std::function<void(const StorageClient&, std::stop_token)> change);
    // ------------------------------------------------------------------------

signals:
    void bookmarksChanged();
    void batchPresetsChanged();
    void transfersChanged();
    // The same changes row by row, for views that follow the list without a
    // reset: each about-to/done pair brackets one change of transfers(), and
    // transfersChanged follows the change.
    void transferAboutToBeInserted(int row);
    void transferInserted(int row);
    void transferUpdated(int row);
    void transfersAboutToBeRemoved(int first, int last);
    void transfersRemoved(int first, int last);
    void isTransferDrawerExpandedChanged();
    void showMoreToolsChanged();

private:
    struct CachedClient {
        ConnectionBookmark bookmark;
        std::shared_ptr<const StorageClient> client;
    };

    // The records of a stored list that decode, and whether it held anything
    // that did not.
    template <typename Record> struct SavedRecords {
        std::vector<Record> records;
        bool skippedAny = false;
    };

    static SavedRecords<ConnectionBookmark> loadSavedBookmarks(QSettings& defaults);
    static SavedRecords<BatchTransferPreset> loadSavedPresets(QSettings& defaults);
    void persistBookmarks();
    void persistPresets();
    void setBookmarks(std::vector<ConnectionBookmark> bookmarks);
    void setBatchPresets(std::vector<BatchTransferPreset> presets);
    std::shared_ptr<const StorageClient> cachedStorageClient(const ConnectionBookmark& bookmark) const;
    void dropCachedClient(const Uuid& bookmarkID);
    std::shared_ptr<const StorageClient> makeClient(const ConnectionBookmark& bookmark) const;
    // The steps of refreshPane. A new load stops the pane's running one and
    // gets the next generation.
    std::uint64_t supersedePaneLoad(PaneSide side);
    // Caches a listing's client unless the bookmark's client was dropped
    // since the listing began.
    void keepListingClient(const ConnectionBookmark& bookmark, std::uint64_t cacheEpoch,
                           const std::shared_ptr<const StorageClient>& client);
    void showListing(PaneState& paneState, PreparedListing listing);

    const KeychainService& m_keychain;
    QSettings& m_defaults;
    ClientFactory m_clientFactory;
    MemorySource m_memorySource;

    std::vector<ConnectionBookmark> m_bookmarks;
    std::vector<BatchTransferPreset> m_batchPresets;
    // Set while a stored list holds records that did not decode and no
    // backup of it has been written yet.
    bool m_bookmarksNeedBackup = false;
    bool m_presetsNeedBackup = false;
    PaneState* m_leftPane;
    PaneState* m_rightPane;
    std::vector<TransferItem> m_transfers;
    bool m_isTransferDrawerExpanded = true;
    bool m_showMoreTools = false;
    std::unordered_map<Uuid, std::stop_source> m_activeTransferTasks;
    std::deque<QueuedTransfer> m_queuedTransfers;
    int m_runningTransfers = 0;
    int m_transferConcurrency = defaultTransferConcurrency;
    struct TransferReloads {
        bool running = false;
        bool again = false;
    };
    std::map<PaneSide, TransferReloads> m_transferReloads;
    std::map<PaneSide, std::stop_source> m_paneLoadTasks;
    std::map<PaneSide, std::uint64_t> m_paneLoadGenerations;
    std::unordered_map<Uuid, CachedClient> m_clientCache;
    // Bumped whenever a bookmark's cached client is dropped, so a listing
    // that started before (with the old secret) does not cache its client.
    std::unordered_map<Uuid, std::uint64_t> m_clientCacheEpochs;

    // Sync, batch, folder changes and presigned links: their client calls
    // stop when the workspace stops its work or goes away.
    std::stop_source m_workspaceStop;

    // Listings never queue behind transfers, nor folder changes, sync and
    // links behind a long queue of transfers: each kind of work has its own pool.
    QThreadPool m_listingPool;
    // As many threads as transfers may run.
    QThreadPool m_transferPool;
    QThreadPool m_operationPool;
};

} // namespace quillmark
