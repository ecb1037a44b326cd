/*
 * Checks a file writer that either replaces its target completely or leaves it as it was. The
 * tests work in a temporary folder with the umask cleared, and look at three things after a write:
 * the content, the permission bits and the list of names in the folder. That list shows that no
 * helper file stays behind, after success or failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "storage/atomic_file_writer.hpp"
#include "storage/file_operation_error.hpp"
#include "storage/operation_cancelled.hpp"
#include "support/temporary_folder.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Access = AtomicFileWriter::Access;

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

// st_mode also holds the file type, so the mask keeps just the nine permission bits.
unsigned modeOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 0777;
}

// Every new file gets its mode at creation, whatever the umask lets through.
class AtomicFileWriterTest : public ::testing::Test {
protected:
    // umask returns the previous mask, which the destructor puts back because the mask belongs to
    // the whole process. With a mask of 022 a file created as 0666 would show up as 0644.
    AtomicFileWriterTest() : m_previousMask(::umask(0)) {}
    ~AtomicFileWriterTest() override { ::umask(m_previousMask); }

    test::TemporaryFolder folder;

private:
    mode_t m_previousMask;
};

TEST_F(AtomicFileWriterTest, AnOwnerOnlyFileIsTheOwnersAloneEvenOverAWorldReadableOne)
{
    const auto fresh = folder.path() / "fresh.bin";
    AtomicFileWriter::write(fresh, bytesOf("new"), Access::ownerOnly);
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(folder.read("fresh.bin"), "new");

    const auto existing = folder.write("existing.bin", "old");
    // The old file's 0644 must not carry over to its replacement.
    fs::permissions(existing, static_cast<fs::perms>(0644));
    AtomicFileWriter::write(existing, bytesOf("replaced"), Access::ownerOnly);
    EXPECT_EQ(modeOf(existing), 0600u);
    EXPECT_EQ(folder.read("existing.bin"), "replaced");

    const auto shared = folder.path() / "shared.bin";
    AtomicFileWriter::write(shared, bytesOf("for all"), Access::shared);
    EXPECT_EQ(modeOf(shared), 0666u);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"existing.bin", "fresh.bin", "shared.bin"}));
}

TEST_F(AtomicFileWriterTest, AStoppedOrFailedWriteLeavesTheOldFileWholeAndNothingBesideIt)
{
    const auto existing = folder.write("kept.bin", "old content");
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so the 3 MiB (3 << 20 bytes) must never reach the
    // target.
    EXPECT_THROW(AtomicFileWriter::write(existing, ByteBuffer(3 << 20, 7), Access::ownerOnly, stop.get_token()),
                 OperationCancelled);
    EXPECT_EQ(folder.read("kept.bin"), "old content");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.bin"});

    // A folder that is not there: the error says what was tried, on which file.
    const auto missing = folder.path() / "missing" / "a.bin";
    try {
        AtomicFileWriter::write(missing, bytesOf("x"), Access::ownerOnly);
        ADD_FAILURE() << "a file in a missing folder was written";
    } catch (const FileOperationError& error) {
        EXPECT_EQ(error.operation(), FileOperationError::Operation::write);
        EXPECT_EQ(error.path1(), missing);
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
    // A folder as the target is refused before anything is made.
    EXPECT_THROW(AtomicFileWriter::write(folder.path() / "", bytesOf("x"), Access::shared), FileOperationError);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"kept.bin"});
}

} // namespace
} // namespace quillmark
