#include "sheets/archive_file.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSaveFile>

#include "storage/file_operation_error.hpp"

namespace quillmark {

namespace {

namespace fs = std::filesystem;

using Operation = FileOperationError::Operation;

[[noreturn]] void fail(Operation operation, const fs::path& file, int error)
{
    throw FileOperationError(operation, file, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

// QSaveFile gives its temporary file the mode of the file it replaces, or
// 0666 less the umask for a new one, before a byte is written. So the target
// is made owner-only first: a new one as an empty placeholder created with
// that mode, an existing one by narrowing its mode (its content is untouched).
// Returns whether a placeholder was made, to remove it if the write fails.
bool prepareOwnerOnlyTarget(const fs::path& file)
{
    const FileDescriptor created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly));
    if (created.get() >= 0) {
        return true;
    }
    if (errno != EEXIST) {
        fail(Operation::write, file, errno);
    }
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0077) != 0) {
        // A file of another owner refuses; the temporary file is narrowed below all the same.
        ::chmod(file.c_str(), status.st_mode & ownerOnly);
    }
    return false;
}

} // namespace

ByteBuffer ArchiveFile::read(const fs::path& file)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail(Operation::read, file, errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        fail(Operation::read, file, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        fail(Operation::read, file, EISDIR);
    }
    ByteBuffer bytes;
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const auto count = ::read(fd.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(Operation::read, file, errno);
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

void ArchiveFile::writeOwnerOnly(const fs::path& file, const ByteBuffer& bytes)
{
    const bool madePlaceholder = prepareOwnerOnlyTarget(file);
    try {
        QSaveFile out(QFile::decodeName(QByteArray(file.c_str())));
        errno = 0;
        if (!out.open(QIODevice::WriteOnly)) {
            fail(Operation::write, file, errno);
        }
        if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            fail(Operation::write, file, errno);
        }
        const auto size = static_cast<qint64>(bytes.size());
        errno = 0;
        if (out.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
            fail(Operation::write, file, errno);
        }
        errno = 0;
        if (!out.commit()) {
            fail(Operation::write, file, errno);
        }
    } catch (...) {
        if (madePlaceholder) {
            ::unlink(file.c_str());
        }
        throw;
    }
}

} // namespace quillmark
