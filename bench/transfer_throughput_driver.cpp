// Moves files through the workspace calls the panes make, and reports how
// long that took. bench/transfer_throughput.sh runs it beside curl and boto3.
//
// One large object: copies it from an S3 server into a local folder through
// AppState::transferItem, as a double-click from an S3 pane into a local pane
// does, and reports the memory used above the idle process too.
//   transfer_throughput_driver ENDPOINT BUCKET KEY DESTINATION_FOLDER
//   prints: seconds=S bytes=N idle_rss_kib=K peak_rss_kib=K
//
// Many uploads: every file of a local folder into a folder of an S3 bucket or
// a WebDAV server through AppState::uploadLocalFile, once per file as the
// upload panel and a drop do; done when every row has ended and the pane
// lists every file.
//   transfer_throughput_driver uploads s3 ENDPOINT BUCKET FOLDER LOCAL_FOLDER
//   transfer_throughput_driver uploads webdav URL - FOLDER LOCAL_FOLDER
//     (QM_WEBDAV_USER and QM_WEBDAV_PASSWORD hold the login)
//
// Many copies: every file of an S3 folder into a local folder through
// AppState::transferItem.
//   transfer_throughput_driver copies ENDPOINT BUCKET FOLDER DESTINATION_FOLDER
//
// Both print: seconds=S rows=N completed=N listed=N first_error=TEXT

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTest>
#include <QTemporaryDir>

#include <QCoroTask>

#include "network/s3_client.hpp"
#include "network/storage_engine.hpp"
#include "network/webdav_client.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "workspace/app_state.hpp"

namespace {

using namespace quillmark;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Starts the peak (VmHWM) again from the present size.
bool resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    return static_cast<bool>(clearRefs.flush());
}

ConnectionBookmark bookmarkOf(std::string name, StorageProtocol kind, std::string endpoint)
{
    ConnectionBookmark bookmark;
    bookmark.id = Uuid::generate();
    bookmark.name = std::move(name);
    bookmark.storageProtocol = kind;
    bookmark.endpoint = std::move(endpoint);
    bookmark.initialPath = "/";
    bookmark.createdAt = Date::now();
    return bookmark;
}

std::string folderOf(const std::string& key)
{
    const auto slash = key.rfind('/');
    return slash == std::string::npos ? "/" : "/" + key.substr(0, slash + 1);
}

// Runs the event loop until the row with that id has ended.
const TransferItem& awaitEnd(AppState& state, const Uuid& id)
{
    const auto row = [&]() -> const TransferItem* {
        for (const auto& candidate : state.transfers()) {
            if (candidate.id == id) {
                return &candidate;
            }
        }
        return nullptr;
    };
    QEventLoop loop;
    QObject::connect(&state, &AppState::transfersChanged, &loop, [&] {
        if (row() && row()->status != TransferStatus::running) {
            loop.quit();
        }
    });
    if (row()->status == TransferStatus::running) {
        loop.exec();
    }
    return *row();
}

// The secret of the S3 bookmark: the command's environment, not a keychain.
std::string s3Secret()
{
    const char* secret = std::getenv("QM_S3_SECRET_KEY");
    return secret != nullptr ? secret : "S3RVER";
}

// A workspace over the given bookmarks, with clients made from them alone.
std::unique_ptr<AppState> workspaceOf(QSettings& defaults, const std::vector<ConnectionBookmark>& bookmarks)
{
    Json stored = Json::array();
    for (const auto& bookmark : bookmarks) {
        stored.push_back(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate));
    }
    defaults.setValue(AppState::bookmarksKey, QByteArray::fromStdString(stored.dump()));
    static const KeychainService keychain("com.quillmark.bench.unused");
    return std::make_unique<AppState>(
        keychain, defaults,
        [](const ConnectionBookmark& bookmark, const KeychainService& keys) -> std::shared_ptr<const StorageClient> {
            if (bookmark.storageProtocol.isS3Compatible()) {
                return std::make_shared<S3Client>(bookmark, s3Secret());
            }
            if (bookmark.storageProtocol == StorageProtocol::webDAV) {
                const char* password = std::getenv("QM_WEBDAV_PASSWORD");
                return std::make_shared<WebDAVClient>(bookmark, password != nullptr ? password : "");
            }
            return StorageEngine::makeClient(bookmark, keys, DemoSandboxStore::shared());
        });
}

ConnectionBookmark remoteOf(const std::string& kind, const std::string& endpoint, const std::string& bucket,
                            const std::string& folder)
{
    if (kind == "webdav") {
        auto dav = bookmarkOf("WebDAV server", StorageProtocol::webDAV, endpoint);
        const char* user = std::getenv("QM_WEBDAV_USER");
        dav.accessKeyOrUsername = user != nullptr ? user : "";
        dav.initialPath = folder;
        return dav;
    }
    auto server = bookmarkOf("S3 server", StorageProtocol::minIO, endpoint);
    server.bucket = bucket;
    server.usePathStyle = true;
    server.accessKeyOrUsername = "S3RVER";
    server.initialPath = folder;
    return server;
}

// Runs the event loop until no row is queued or running and the pane lists
// at least count items, then prints the figures of the run.
int reportWhenDone(AppState& state, PaneSide side, int count, std::chrono::steady_clock::time_point started)
{
    const auto ended = [&] {
        return std::none_of(state.transfers().begin(), state.transfers().end(), [](const TransferItem& row) {
            return row.status == TransferStatus::queued || row.status == TransferStatus::running;
        });
    };
    const auto shown = [&] {
        return static_cast<int>(state.pane(side).items().size()) >= count && !state.pane(side).isLoading();
    };
    const bool done = QTest::qWaitFor(ended, 600000) && QTest::qWaitFor(shown, 120000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int completed = 0;
    std::string firstError;
    for (const auto& row : state.transfers()) {
        completed += row.status == TransferStatus::completed ? 1 : 0;
        if (firstError.empty() && row.errorMessage) {
            firstError = *row.errorMessage;
        }
    }
    std::printf("seconds=%.6f rows=%zu completed=%d listed=%zu first_error=%s\n", seconds, state.transfers().size(),
                completed, state.pane(side).items().size(), firstError.c_str());
    return done && completed == count ? 0 : 1;
}

int uploadMany(const std::string& kind, const std::string& endpoint, const std::string& bucket,
               const std::string& folder, const std::filesystem::path& files)
{
    QTemporaryDir settingsFolder;
    QSettings defaults(settingsFolder.filePath("defaults.ini"), QSettings::IniFormat);
    const auto remote = remoteOf(kind, endpoint, bucket, folder);
    auto state = workspaceOf(defaults, {remote});
    QCoro::waitFor(state->navigate(PaneSide::left, folder));
    std::vector<std::filesystem::path> chosen;
    for (const auto& entry : std::filesystem::directory_iterator(files)) {
        chosen.push_back(entry.path());
    }
    std::sort(chosen.begin(), chosen.end());
    const auto started = std::chrono::steady_clock::now();
    for (const auto& file : chosen) {
        state->uploadLocalFile(file, PaneSide::left);
    }
    return reportWhenDone(*state, PaneSide::left, static_cast<int>(chosen.size()), started);
}

int copyMany(const std::string& endpoint, const std::string& bucket, const std::string& folder,
             const std::string& destination)
{
    QTemporaryDir settingsFolder;
    QSettings defaults(settingsFolder.filePath("defaults.ini"), QSettings::IniFormat);
    const auto remote = remoteOf("s3", endpoint, bucket, folder);
    const auto disk = bookmarkOf("Disk", StorageProtocol::local, destination);
    auto state = workspaceOf(defaults, {remote, disk});
    QCoro::waitFor(state->navigate(PaneSide::left, folder));
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    const auto items = state->leftPane().items();
    const auto started = std::chrono::steady_clock::now();
    int count = 0;
    for (const auto& item : items) {
        if (!item.isDirectory() && !item.isParentDirectory()) {
            state->transferItem(item, PaneSide::left, PaneSide::right);
            ++count;
        }
    }
    return reportWhenDone(*state, PaneSide::right, count, started);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "uploads" && argc == 7) {
        return uploadMany(argv[2], argv[3], argv[4], argv[5], argv[6]);
    }
    if (mode == "copies" && argc == 6) {
        return copyMany(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ENDPOINT BUCKET KEY DESTINATION_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string endpoint = argv[1];
    const std::string bucket = argv[2];
    const std::string key = argv[3];
    const std::string destination = argv[4];

    const auto server = remoteOf("s3", endpoint, bucket, folderOf(key));
    const auto disk = bookmarkOf("Disk", StorageProtocol::local, destination);
    QTemporaryDir settingsFolder;
    QSettings defaults(settingsFolder.filePath("defaults.ini"), QSettings::IniFormat);
    auto workspace = workspaceOf(defaults, {server, disk});
    auto& state = *workspace;
    QCoro::waitFor(state.navigate(PaneSide::left, server.initialPath));
    std::optional<StorageItem> object;
    for (const auto& item : state.leftPane().items()) {
        if (item.path() == "/" + key) {
            object = item;
        }
    }
    if (!object) {
        std::fprintf(stderr, "%s is not listed: %s\n", key.c_str(),
                     state.leftPane().errorMessage().value_or("no such object").c_str());
        return 1;
    }

    const long idle = statusKiB("VmRSS");
    if (!resetPeak()) {
        std::fprintf(stderr, "cannot reset the peak memory figure\n");
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    state.transferItem(*object, PaneSide::left, PaneSide::right);
    const auto row = awaitEnd(state, state.transfers().front().id);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long peak = statusKiB("VmHWM");
    if (row.status != TransferStatus::completed) {
        std::fprintf(stderr, "the transfer ended %s: %s\n", std::string(rawValue(row.status)).c_str(),
                     row.errorMessage.value_or("").c_str());
        return 1;
    }
    // The task ends with a reload of the target pane.
    while (state.rightPane().isLoading() || !state.rightPane().hasLoadedOnce()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::printf("seconds=%.6f bytes=%lld idle_rss_kib=%ld peak_rss_kib=%ld\n", seconds,
                static_cast<long long>(row.transferredBytes), idle, peak);
    return 0;
}
