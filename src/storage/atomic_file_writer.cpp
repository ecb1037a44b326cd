#include "storage/atomic_file_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file_descriptor.hpp"
#include "storage/file_operation_error.hpp"
#include "storage/operation_cancelled.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ioChunkSize = 1 << 20;

[[noreturn]] void failWriting(const fs::path& shown, int error)
{
    throw FileOperationError(FileOperationError::Operation::write, shown,
                             std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

std::string temporaryName()
{
    static constexpr char hex[] = "0123456789abcdef";
    std::random_device random;
    // A hidden name, so a listing never shows a file being written.
    std::string name = ".quillmark-upload-";
    for (int i = 0; i < 16; ++i) {
        name += hex[random() & 0x0f];
    }
    return name;
}

void writeAll(int fd, const ByteBuffer& data, const fs::path& shown, const std::stop_token& stop)
{
    std::size_t written = 0;
    while (written < data.size()) {
        throwIfStopped(stop);
        const auto chunk = std::min(ioChunkSize, data.size() - written);
        const auto result = ::write(fd, data.data() + written, chunk);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWriting(shown, errno);
        }
        // Starts writing the piece to disk now rather than all of it at the
        // final fsync, so the disk works while the rest is still copied.
        ::sync_file_range(fd, static_cast<off_t>(written), result, SYNC_FILE_RANGE_WRITE);
        written += static_cast<std::size_t>(result);
    }
}

} // namespace

void AtomicFileWriter::write(int folder, const std::string& name, const fs::path& shown, const ByteBuffer& data,
                             Access access, const std::stop_token& stop)
{
    // The mode is given at creation, so not one byte is ever readable by others.
    const mode_t mode = access == Access::ownerOnly ? (S_IRUSR | S_IWUSR) : 0666;
    std::string temporary;
    FileDescriptor file;
    while (file.get() < 0) {
        temporary = temporaryName();
        file = FileDescriptor(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.get() < 0 && errno != EEXIST) {
            failWriting(shown, errno);
        }
    }
    try {
        writeAll(file.get(), data, shown, stop);
        if (::fsync(file.get()) != 0) {
            failWriting(shown, errno);
        }
        if (::close(file.release()) != 0) {
            failWriting(shown, errno);
        }
        throwIfStopped(stop);
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
            failWriting(shown, errno);
        }
    } catch (...) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
    // Makes the rename itself durable; the file is already in place, so a
    // folder that cannot be synced is no failure of the write.
    ::fsync(folder);
}

void AtomicFileWriter::write(const fs::path& file, const ByteBuffer& data, Access access, const std::stop_token& stop)
{
    const auto name = file.filename();
    if (name.empty() || name == "." || name == "..") {
        failWriting(file, EISDIR);
    }
    const auto parent = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        failWriting(file, errno);
    }
    write(folder.get(), name.string(), file, data, access, stop);
}

} // namespace quillmark
