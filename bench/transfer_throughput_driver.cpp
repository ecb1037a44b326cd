// Copies one object from an S3 server into a local folder through
// AppState::transferItem, as a double-click from an S3 pane into a local pane
// does, and reports how long the transfer took and how much memory it used
// above the idle process. bench/transfer_throughput.sh runs it beside curl.
//
// Usage: transfer_throughput_driver ENDPOINT BUCKET KEY DESTINATION_FOLDER
// Prints: seconds=S bytes=N idle_rss_kib=K peak_rss_kib=K

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <QCoroTask>

#include "network/s3_client.hpp"
#include "network/storage_engine.hpp"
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ENDPOINT BUCKET KEY DESTINATION_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string endpoint = argv[1];
    const std::string bucket = argv[2];
    const std::string key = argv[3];
    const std::string destination = argv[4];
    const char* secret = std::getenv("QM_S3_SECRET_KEY");

    auto server = bookmarkOf("S3 server", StorageProtocol::minIO, endpoint);
    server.bucket = bucket;
    server.usePathStyle = true;
    server.accessKeyOrUsername = "S3RVER";
    server.initialPath = folderOf(key);
    const auto disk = bookmarkOf("Disk", StorageProtocol::local, destination);

    QTemporaryDir settingsFolder;
    QSettings defaults(settingsFolder.filePath("defaults.ini"), QSettings::IniFormat);
    const auto stored = Json::array({server.toJson(JsonDateEncoding::secondsSinceReferenceDate),
                                     disk.toJson(JsonDateEncoding::secondsSinceReferenceDate)});
    defaults.setValue(AppState::bookmarksKey, QByteArray::fromStdString(stored.dump()));

    // The S3 secret comes from the command's environment, not a keychain.
    const KeychainService keychain("com.quillmark.bench.unused");
    AppState state(
        keychain, defaults,
        [secret = std::string(secret != nullptr ? secret : "S3RVER")](
            const ConnectionBookmark& bookmark, const KeychainService& keys) -> std::shared_ptr<const StorageClient> {
            if (bookmark.storageProtocol.isS3Compatible()) {
                return std::make_shared<S3Client>(bookmark, secret);
            }
            return StorageEngine::makeClient(bookmark, keys, DemoSandboxStore::shared());
        });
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
