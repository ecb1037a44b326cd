// Run by app_state_many_transfers_test.cpp under an open-file limit of 1,024:
// uploads every file of a local folder into a folder of the S3 server through
// AppState::uploadLocalFile, once per file as the upload panel does, and
// reports how the rows ended, what the S3 pane lists afterwards and the most
// threads the process had meanwhile.
//
// Usage: many_transfers_child S3_FOLDER LOCAL_FOLDER (QM_S3_ENDPOINT set)
// Prints: rows=N completed=N listed=N baseline_threads=N peak_threads=N first_error=TEXT

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include "network/s3_client.hpp"
#include "support/qt/s3_server_bookmark.hpp"
#include "workspace/app_state.hpp"

namespace {

using namespace quillmark;

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s S3_FOLDER LOCAL_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::filesystem::path files = argv[2];

    auto s3 = test::s3ServerBookmark("S3 server");
    s3.initialPath = folder;
    QTemporaryDir settingsFolder;
    QSettings defaults(settingsFolder.filePath("defaults.ini"), QSettings::IniFormat);
    defaults.setValue(
        AppState::bookmarksKey,
        QByteArray::fromStdString(Json::array({s3.toJson(JsonDateEncoding::secondsSinceReferenceDate)}).dump()));
    const KeychainService keychain("com.quillmark.tests.unused");
    AppState state(keychain, defaults, [](const ConnectionBookmark& bookmark, const KeychainService&) {
        return std::make_shared<S3Client>(bookmark, test::s3ServerKey);
    });
    QCoro::waitFor(state.navigate(PaneSide::left, folder));

    const int baseline = threadCount();
    int peak = baseline;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, threadCount()); });
    sampler.start(5);

    int rows = 0;
    for (const auto& entry : std::filesystem::directory_iterator(files)) {
        state.uploadLocalFile(entry.path(), PaneSide::left);
        ++rows;
    }
    const auto ended = [&] {
        return std::none_of(state.transfers().begin(), state.transfers().end(), [](const TransferItem& row) {
            return row.status == TransferStatus::queued || row.status == TransferStatus::running;
        });
    };
    // What did not end in time shows in the counts.
    (void)QTest::qWaitFor(ended, 240000);
    // The pane's last reload comes after the last transfer.
    (void)QTest::qWaitFor(
        [&] { return static_cast<int>(state.leftPane().items().size()) >= rows && !state.leftPane().isLoading(); },
        60000);
    sampler.stop();

    const auto& rowsNow = state.transfers();
    const auto completed = std::count_if(rowsNow.begin(), rowsNow.end(), [](const TransferItem& row) {
        return row.status == TransferStatus::completed;
    });
    const auto failed = std::find_if(rowsNow.begin(), rowsNow.end(),
                                     [](const TransferItem& row) { return row.errorMessage.has_value(); });
    const std::string firstError = failed != rowsNow.end() ? *failed->errorMessage : "";
    std::printf("rows=%d completed=%td listed=%zu baseline_threads=%d peak_threads=%d first_error=%s\n", rows,
                completed, state.leftPane().items().size(), baseline, peak, firstError.c_str());
    return 0;
}
