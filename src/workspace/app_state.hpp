#pragma once

#include <cstdint>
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

    // Makes the client for a bookmark; the default asks StorageEngine with
    // the shared demo store. Tests put their own clients in its place.
    using ClientFactory =
        std::function<std::shared_ptr<const StorageClient>(const ConnectionBookmark&, const KeychainService&)>;

    // defaults is the user defaults store; it must outlive the workspace.
    AppState(const KeychainService& keychain, QSettings& defaults, ClientFactory clientFactory = {},
             QObject* parent = nullptr);
    ~AppState() override;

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

signals:
    void bookmarksChanged();
    void batchPresetsChanged();
    void transfersChanged();
    void isTransferDrawerExpandedChanged();
    void showMoreToolsChanged();

private:
    struct CachedClient {
        ConnectionBookmark bookmark;
        std::shared_ptr<const StorageClient> client;
    };

    static std::vector<ConnectionBookmark> loadSavedBookmarks(QSettings& defaults);
    static std::vector<BatchTransferPreset> loadSavedPresets(QSettings& defaults);
    void persistBookmarks();
    void persistPresets();
    void setBookmarks(std::vector<ConnectionBookmark> bookmarks);
    void setBatchPresets(std::vector<BatchTransferPreset> presets);
    std::shared_ptr<const StorageClient> cachedStorageClient(const ConnectionBookmark& bookmark) const;
    void dropCachedClient(const Uuid& bookmarkID);
    std::shared_ptr<const StorageClient> makeClient(const ConnectionBookmark& bookmark) const;

    const KeychainService& m_keychain;
    QSettings& m_defaults;
    ClientFactory m_clientFactory;

    std::vector<ConnectionBookmark> m_bookmarks;
    std::vector<BatchTransferPreset> m_batchPresets;
    PaneState* m_leftPane;
    PaneState* m_rightPane;
    std::vector<TransferItem> m_transfers;
    bool m_isTransferDrawerExpanded = true;
    bool m_showMoreTools = false;
    std::unordered_map<Uuid, std::stop_source> m_activeTransferTasks;
    std::map<PaneSide, std::stop_source> m_paneLoadTasks;
    std::map<PaneSide, std::uint64_t> m_paneLoadGenerations;
    std::unordered_map<Uuid, CachedClient> m_clientCache;
    // Bumped whenever a bookmark's cached client is dropped, so a listing
    // that started before (with the old secret) does not cache its client.
    std::unordered_map<Uuid, std::uint64_t> m_clientCacheEpochs;

    // Listings never queue behind transfers: each kind of work has its own pool.
    QThreadPool m_listingPool;
    QThreadPool m_transferPool;
};

} // namespace quillmark
