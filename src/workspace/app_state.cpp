#include "workspace/app_state.hpp"

#include <QByteArray>
#include <QPointer>

#include "network/storage_engine.hpp"
#include "storage/demo_sandbox_data.hpp"
#include "storage/error_description.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/record_decoding_error.hpp"
#include "workspace/background_call.hpp"
#include "workspace/transfer_rules.hpp"

namespace quillmark {

namespace {

constexpr auto defaultsDateEncoding = JsonDateEncoding::secondsSinceReferenceDate;

// Appends the records of the stored list under a key that decode. Anything
// else there (a record that does not decode, a value that is no JSON array or
// no byte buffer) is skipped, and true returned, so that one bad record never
// hides the others.
template <typename Record, typename Decode>
bool readStoredList(QSettings& defaults, const char* key, Decode decode, std::vector<Record>& records)
{
    const auto value = defaults.value(key);
    if (!value.isValid()) {
        return false;
    }
    if (value.typeId() != QMetaType::QByteArray) {
        return true;
    }
    const auto bytes = value.toByteArray();
    const auto json = JsonFields::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!json || !json->is_array()) {
        return true;
    }
    bool skippedAny = false;
    for (const auto& element : *json) {
        try {
            records.push_back(decode(element));
        } catch (const RecordDecodingError&) {
            skippedAny = true;
        }
    }
    return skippedAny;
}

// Keeps the stored value under its backup key before a write replaces it.
void backUpStoredList(QSettings& defaults, const char* key, const char* backupKey)
{
    if (const auto value = defaults.value(key); value.isValid()) {
        defaults.setValue(backupKey, value);
    }
}

void storeArray(QSettings& defaults, const char* key, const Json& array)
{
    const auto text = array.dump();
    defaults.setValue(key, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    defaults.sync();
}

BatchTransferPreset defaultPreset(const std::vector<ConnectionBookmark>& bookmarks)
{
    return BatchTransferPreset{
        .id = Uuid::generate(),
        .name = "Edge R2 \u2192 S3 Prod & WebDAV Staging",
        .sourceBookmarkID = bookmarks[0].id,
        .sourcePath = "/",
        .targetBookmarkIDs = {bookmarks[1].id, bookmarks[2].id},
        .targetPath = "/",
        .deleteExtraInTarget = false,
    };
}

struct Listing {
    std::shared_ptr<const StorageClient> client;
    PreparedListing prepared;
};

// One listing of a pane's folder, run on a listing worker: the cached client
// (or a new one) lists the folder, and the rows come ordered under the filter
// and sort the pane had when the load began.
struct FolderListing {
    AppState::ClientFactory factory;
    const KeychainService* keychain = nullptr;
    ConnectionBookmark bookmark;
    std::string path;
    std::string filterText;
    std::vector<SortComparator> sortOrder;
    std::shared_ptr<const StorageClient> cached;
    std::stop_token token;

    Listing operator()() const
    {
        throwIfStopped(token);
        auto client = cached ? cached : factory(bookmark, *keychain);
        auto items = client->listDirectory(path, token);
        throwIfStopped(token);
        auto prepared = PreparedListing::prepare(std::move(items), filterText, sortOrder);
        throwIfStopped(token);
        return Listing{std::move(client), std::move(prepared)};
    }
};

// A pane without a bookmark shows no rows and waits for nothing.
void showNoBookmark(PaneState& paneState)
{
    paneState.setItems({});
    paneState.setIsLoading(false);
    paneState.setHasLoadedOnce(true);
}

// The end of a load that was still current, with its error or none.
void endPaneLoad(PaneState& paneState, std::optional<std::string> errorMessage)
{
    paneState.setErrorMessage(std::move(errorMessage));
    paneState.setHasLoadedOnce(true);
    paneState.setIsLoading(false);
}

} // namespace

AppState::AppState(const KeychainService& keychain, QSettings& defaults, ClientFactory clientFactory, QObject* parent)
    : QObject(parent), m_keychain(keychain), m_defaults(defaults), m_clientFactory(std::move(clientFactory))
{
    if (!m_clientFactory) {
        m_clientFactory = [](const ConnectionBookmark& bookmark, const KeychainService& keys) {
            return StorageEngine::makeClient(bookmark, keys, DemoSandboxStore::shared());
        };
    }
    bool isNumber = false;
    const int concurrency = m_defaults.value(transferConcurrencyKey).toInt(&isNumber);
    setTransferConcurrency(isNumber ? concurrency : defaultTransferConcurrency);
    // Each sync, batch run, folder change or link request is one call at a
    // time; several may run side by side.
    m_operationPool.setMaxThreadCount(16);

    // Neither fallback is written back at start-up.
    auto savedBookmarks = loadSavedBookmarks(m_defaults);
    m_bookmarks = std::move(savedBookmarks.records);
    m_bookmarksNeedBackup = savedBookmarks.skippedAny;
    if (m_bookmarks.empty()) {
        m_bookmarks = DemoSandboxData::defaultBookmarks();
    }
    auto savedPresets = loadSavedPresets(m_defaults);
    m_batchPresets = std::move(savedPresets.records);
    m_presetsNeedBackup = savedPresets.skippedAny;
    if (m_batchPresets.empty() && m_bookmarks.size() > 2) {
        m_batchPresets = {defaultPreset(m_bookmarks)};
    }

    std::optional<Uuid> first;
    std::optional<Uuid> second;
    if (!m_bookmarks.empty()) {
        first = m_bookmarks[0].id;
        second = m_bookmarks.size() >= 2 ? m_bookmarks[1].id : m_bookmarks[0].id;
    }
    m_leftPane = new PaneState(PaneSide::left, first, this);
    m_rightPane = new PaneState(PaneSide::right, second, this);
}

AppState::~AppState()
{
    // Running work is told to stop; its results find no workspace to apply to.
    stopAllWork();
    m_listingPool.waitForDone();
    m_transferPool.waitForDone();
    m_operationPool.waitForDone();
}

void AppState::stopAllWork()
{
    for (auto& [side, stop] : m_paneLoadTasks) {
        stop.request_stop();
    }
    // Queued transfers never start: their rows say so at once.
    auto queued = std::move(m_queuedTransfers);
    m_queuedTransfers.clear();
    for (const auto& transfer : queued) {
        m_activeTransferTasks.erase(transfer.rowID);
        updateTransfer(transfer.rowID, &TransferRules::applyCancellation);
    }
    for (auto& [id, stop] : m_activeTransferTasks) {
        stop.request_stop();
    }
    m_workspaceStop.request_stop();
}

void AppState::setIsTransferDrawerExpanded(bool expanded)
{
    if (m_isTransferDrawerExpanded != expanded) {
        m_isTransferDrawerExpanded = expanded;
        emit isTransferDrawerExpandedChanged();
    }
}

void AppState::setShowMoreTools(bool show)
{
    if (m_showMoreTools != show) {
        m_showMoreTools = show;
        emit showMoreToolsChanged();
    }
}

PaneState& AppState::pane(PaneSide side) const
{
    return side == PaneSide::left ? *m_leftPane : *m_rightPane;
}

std::optional<ConnectionBookmark> AppState::bookmark(const std::optional<Uuid>& id) const
{
    if (!id) {
        return std::nullopt;
    }
    for (const auto& candidate : m_bookmarks) {
        if (candidate.id == *id) {
            return candidate;
        }
    }
    return std::nullopt;
}

void AppState::setBookmarks(std::vector<ConnectionBookmark> bookmarks)
{
    if (m_bookmarks != bookmarks) {
        m_bookmarks = std::move(bookmarks);
        emit bookmarksChanged();
    }
}

void AppState::setBatchPresets(std::vector<BatchTransferPreset> presets)
{
    if (m_batchPresets != presets) {
        m_batchPresets = std::move(presets);
        emit batchPresetsChanged();
    }
}

void AppState::saveBookmark(const ConnectionBookmark& bookmark, const std::optional<std::string>& secret)
{
    auto updated = m_bookmarks;
    const auto existing =
        std::find_if(updated.begin(), updated.end(), [&](const ConnectionBookmark& b) { return b.id == bookmark.id; });
    if (existing != updated.end()) {
        *existing = bookmark;
    } else {
        updated.push_back(bookmark);
    }
    // The secret goes first: when the keychain refuses it, nothing has changed.
    if (secret && !secret->empty()) {
        m_keychain.saveSecret(*secret, bookmark.id);
    }
    setBookmarks(std::move(updated));
    dropCachedClient(bookmark.id);
    persistBookmarks();
}

void AppState::deleteBookmark(const ConnectionBookmark& bookmark)
{
    auto remaining = m_bookmarks;
    std::erase_if(remaining, [&](const ConnectionBookmark& b) { return b.id == bookmark.id; });
    setBookmarks(std::move(remaining));
    m_keychain.deleteSecret(bookmark.id);
    dropCachedClient(bookmark.id);
    persistBookmarks();
}

void AppState::addBatchPreset(const BatchTransferPreset& preset)
{
    auto presets = m_batchPresets;
    presets.push_back(preset);
    setBatchPresets(std::move(presets));
    persistPresets();
}

void AppState::deleteBatchPreset(const BatchTransferPreset& preset)
{
    auto presets = m_batchPresets;
    std::erase_if(presets, [&](const BatchTransferPreset& p) { return p.id == preset.id; });
    setBatchPresets(std::move(presets));
    persistPresets();
}

AppState::SavedRecords<ConnectionBookmark> AppState::loadSavedBookmarks(QSettings& defaults)
{
    SavedRecords<ConnectionBookmark> saved;
    saved.skippedAny = readStoredList(
        defaults, bookmarksKey,
        [](const Json& element) { return ConnectionBookmark::fromJson(element, defaultsDateEncoding); }, saved.records);
    return saved;
}

AppState::SavedRecords<BatchTransferPreset> AppState::loadSavedPresets(QSettings& defaults)
{
    SavedRecords<BatchTransferPreset> saved;
    saved.skippedAny = readStoredList(
        defaults, batchPresetsKey, [](const Json& element) { return BatchTransferPreset::fromJson(element); },
        saved.records);
    return saved;
}

void AppState::persistBookmarks()
{
    Json array = Json::array();
    for (const auto& bookmark : m_bookmarks) {
        array.push_back(bookmark.toJson(defaultsDateEncoding));
    }
    if (m_bookmarksNeedBackup) {
        backUpStoredList(m_defaults, bookmarksKey, bookmarksBackupKey);
        m_bookmarksNeedBackup = false;
    }
    storeArray(m_defaults, bookmarksKey, array);
}

void AppState::persistPresets()
{
    Json array = Json::array();
    for (const auto& preset : m_batchPresets) {
        array.push_back(preset.toJson());
    }
    if (m_presetsNeedBackup) {
        backUpStoredList(m_defaults, batchPresetsKey, batchPresetsBackupKey);
        m_presetsNeedBackup = false;
    }
    storeArray(m_defaults, batchPresetsKey, array);
}

std::shared_ptr<const StorageClient> AppState::cachedStorageClient(const ConnectionBookmark& bookmark) const
{
    const auto found = m_clientCache.find(bookmark.id);
    if (found == m_clientCache.end() || !(found->second.bookmark == bookmark)) {
        return nullptr;
    }
    return found->second.client;
}

void AppState::dropCachedClient(const Uuid& bookmarkID)
{
    m_clientCache.erase(bookmarkID);
    ++m_clientCacheEpochs[bookmarkID];
}

std::shared_ptr<const StorageClient> AppState::makeClient(const ConnectionBookmark& bookmark) const
{
    return m_clientFactory(bookmark, m_keychain);
}

QCoro::Task<> AppState::bootstrapInitialLoad()
{
    // Both start before either is awaited, so their listings run together.
    auto left = refreshPane(PaneSide::left);
    auto right = refreshPane(PaneSide::right);
    co_await left;
    co_await right;
}

std::uint64_t AppState::supersedePaneLoad(PaneSide side)
{
    if (const auto previous = m_paneLoadTasks.find(side); previous != m_paneLoadTasks.end()) {
        previous->second.request_stop();
    }
    return ++m_paneLoadGenerations[side];
}

void AppState::keepListingClient(const ConnectionBookmark& bookmark, std::uint64_t cacheEpoch,
                                 const std::shared_ptr<const StorageClient>& client)
{
    if (m_clientCacheEpochs[bookmark.id] == cacheEpoch) {
        m_clientCache[bookmark.id] = CachedClient{bookmark, client};
    }
}

void AppState::showListing(PaneState& paneState, PreparedListing listing)
{
    auto replaced = paneState.setListing(std::move(listing));
    // Freeing the folder left behind is the worker's job, not the GUI thread's.
    m_listingPool.start([dropped = std::make_shared<PreparedListing>(std::move(replaced))] {});
    endPaneLoad(paneState, std::nullopt);
}

QCoro::Task<> AppState::refreshPane(PaneSide side)
{
    PaneState& paneState = pane(side);
    const std::uint64_t generation = supersedePaneLoad(side);

    const auto selected = bookmark(paneState.selectedBookmarkID());
    if (!selected) {
        showNoBookmark(paneState);
        co_return;
    }
    const ConnectionBookmark requested = *selected;
    std::stop_source stop;
    // The worker orders the rows under the filter and sort of this moment;
    // the pane orders them again only if either changes meanwhile. A named
    // callable, not a temporary inside the co_await: g++ 12 destroys such
    // temporaries twice.
    FolderListing listDirectory{
        .factory = m_clientFactory,
        .keychain = &m_keychain,
        .bookmark = requested,
        .path = paneState.currentPath(),
        .filterText = paneState.filterText(),
        .sortOrder = paneState.sortOrder(),
        .cached = cachedStorageClient(requested),
        .token = stop.get_token(),
    };
    const auto cacheEpoch = m_clientCacheEpochs[requested.id];
    paneState.setIsLoading(true);
    paneState.setErrorMessage(std::nullopt);

    // Registered before the first suspension, so a newer refresh always finds it.
    m_paneLoadTasks[side] = stop;

    QPointer<AppState> self(this);
    const auto isCurrent = [self, side, generation, stop] {
        return self && !stop.stop_requested() && self->m_paneLoadGenerations[side] == generation;
    };

    try {
        auto listing = co_await runInBackground(m_listingPool, std::move(listDirectory));
        if (!isCurrent()) {
            co_return;
        }
        keepListingClient(requested, cacheEpoch, listing.client);
        showListing(paneState, std::move(listing.prepared));
    } catch (const OperationCancelled&) {
        // A superseded load ends without a trace.
    } catch (const std::exception& error) {
        if (!isCurrent()) {
            co_return;
        }
        endPaneLoad(paneState, errorDescription(error));
    }
}

QCoro::Task<> AppState::selectBookmark(Uuid id, PaneSide side)
{
    PaneState& paneState = pane(side);
    const bool otherBookmark = paneState.selectedBookmarkID() != id;
    paneState.setSelectedBookmarkID(id);
    const auto selected = bookmark(id);
    paneState.setCurrentPath(selected ? selected->initialPath : "/");
    paneState.setSelectedItemID(std::nullopt);
    paneState.setHasLoadedOnce(false);
    // Rows of another connection are never offered under this one.
    if (otherBookmark) {
        paneState.setItems({});
    }
    co_await refreshPane(side);
}

QCoro::Task<> AppState::navigate(PaneSide side, std::string path)
{
    PaneState& paneState = pane(side);
    paneState.setCurrentPath(path.empty() ? "/" : std::move(path));
    paneState.setSelectedItemID(std::nullopt);
    co_await refreshPane(side);
}

QCoro::Task<> AppState::navigateUp(PaneSide side)
{
    if (const auto parent = pane(side).parentPath()) {
        co_await navigate(side, *parent);
    }
}

} // namespace quillmark
