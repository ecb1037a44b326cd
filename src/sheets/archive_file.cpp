/*
 * Reads the archive through a plain descriptor into memory and hands writing to the atomic writer,
 * with failures in reading turned into FileOperationError.
 */
#include "sheets/archive_file.hpp"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/atomic_file_writer.hpp"
#include "storage/file_descriptor.hpp"
#include "storage/file_operation_error.hpp"

namespace quillmark {

namespace {

namespace fs = std::filesystem;

// The error comes in as an argument, so errno is taken before anything else can change it; 0
// becomes EIO, because a zero code would mean success.
[[noreturn]] void failReading(const fs::path& file, int error)
{
    throw FileOperationError(FileOperationError::Operation::read, file,
                             std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

} // namespace

ByteBuffer ArchiveFile::read(const fs::path& file)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        failReading(file, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        failReading(file, errno);
    }
    // Opening a directory read-only succeeds, so it is turned away here with its own error.
    if (S_ISDIR(status.st_mode)) {
        failReading(file, EISDIR);
    }
    ByteBuffer bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        // Reads until 0 rather than to the size from fstat, so short reads and a file that grows
        // meanwhile are handled; EINTR just tries again.
        const auto count = ::read(fd.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failReading(file, errno);
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

void ArchiveFile::writeOwnerOnly(const fs::path& file, const ByteBuffer& bytes)
{
    AtomicFileWriter::write(file, bytes, AtomicFileWriter::Access::ownerOnly);
}

} // namespace quillmark
