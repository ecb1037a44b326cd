#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <sys/resource.h>

#include <QProcess>

#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "storage/uuid.hpp"
#include "workspace/app_state.hpp"

// Thousands of uploads at once in a process started with the usual desktop
// limit of 1,024 open files (soft and hard, so the limit cannot be raised):
// the process lives, every transfer completes, the pane ends showing every
// file and the threads stay near the concurrency setting.

namespace quillmark {
namespace {

int field(const std::string& report, const std::string& name)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex(name + "=(-?[0-9]+)"))) {
        return -1;
    }
    return std::stoi(match[1]);
}

TEST(AppStateManyTransfers, TwoThousandUploadsUnderAnOpenFileLimitOf1024AllCompleteAndTheProcessLives)
{
    QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
    constexpr int count = 2000;
    test::TemporaryFolder files;
    for (int i = 0; i < count; ++i) {
        files.write("file-" + std::to_string(i) + ".bin", std::string(1024 + (i * 37) % 3072, 'f'));
    }

    QProcess child;
    child.setChildProcessModifier([] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto folder = "/many-" + Uuid::generate().uuidString() + "/";
    child.start(QStringLiteral(QM_MANY_TRANSFERS_CHILD),
                {QString::fromStdString(folder), QString::fromStdString(files.path().string())});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(280000));
    const auto report = child.readAllStandardOutput().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << report;
    ASSERT_EQ(child.exitCode(), 0) << report;

    EXPECT_EQ(field(report, "rows"), count) << report;
    EXPECT_EQ(field(report, "completed"), count) << report;
    EXPECT_EQ(field(report, "listed"), count) << report;
    // The transfer workers, a listing worker or two, and nothing per transfer.
    EXPECT_LE(field(report, "peak_threads"),
              field(report, "baseline_threads") + AppState::defaultTransferConcurrency + 4)
        << report;
}

} // namespace
} // namespace quillmark
