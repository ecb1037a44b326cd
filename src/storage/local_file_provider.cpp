/*
 * Lists, reads, writes and deletes entries of a folder on the local disk. Each path text is first
 * split into checked components. Reads join these to the root and open the result as an ordinary
 * path; writes and deletes open the root once and resolve the folders below it from that
 * descriptor through openat2, then act on the last name inside the folder reached. The object's
 * only state is the root path, so each call opens its own descriptors, after a first look at the
 * stop token.
 */
#include "storage/local_file_provider.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "storage/atomic_file_writer.hpp"
#include "storage/file_descriptor.hpp"
#include "storage/file_operation_error.hpp"
#include "storage/natural_order.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ioChunkSize = 1 << 20;
// The stop token is looked at on entries 0, 128, 256 and so on, hidden ones counted too.
constexpr std::size_t entriesPerCancellationCheck = 128;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryHandle = std::unique_ptr<DIR, DirectoryCloser>;

using Operation = FileOperationError::Operation;

// Taking the error as a value fixes errno at the call, before building the exception can overwrite
// it, and lets callers report a code of their own, such as EISDIR.
[[noreturn]] void throwSystemError(Operation operation, const fs::path& path, int error)
{
    throw FileOperationError(operation, path, std::error_code(error, std::generic_category()));
}

// Joins the first count components with slashes and no leading one: {"a", "b", "c"} with count 2
// gives "a/b". The result must stay relative, as openat2 with RESOLVE_BENEATH refuses absolute
// paths.
std::string joined(const std::vector<std::string>& components, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? "" : "/") + components[i];
    }
    return text;
}

// The connection path of a folder: "/" or "/a/b/".
std::string folderPathOf(const std::vector<std::string>& components)
{
    return components.empty() ? "/" : "/" + joined(components, components.size()) + "/";
}

FileDescriptor openFolder(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throwSystemError(Operation::open, path, errno);
    }
    return FileDescriptor(fd);
}

// Opens relative below root; the kernel refuses any resolution (".." or a
// symbolic link) that would leave root, even when the tree changes meanwhile.
FileDescriptor openBeneath(const FileDescriptor& root, const std::string& relative, int flags, const fs::path& shown)
{
    // Zeroing matters: openat2 rejects a nonzero mode when the flags create nothing.
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root.get(), relative.c_str(), &how, sizeof how);
        if (fd >= 0) {
            return FileDescriptor(static_cast<int>(fd));
        }
        // A concurrent rename may make the kernel unsure; it asks to retry.
        if (errno == EAGAIN && attempt < 8) {
            continue;
        }
        // EXDEV: the resolution would leave root (an absolute link counts as
        // leaving it, wherever it points).
        if (errno == EXDEV) {
            throw StorageClientError::unsupportedOperation("The path " + shown.string() +
                                                           " leads out of the local folder through a symbolic link.");
        }
        throwSystemError(Operation::open, shown, errno);
    }
}

// Opens the folder of the first count components, each resolved inside the
// root; with create, missing folders are made on the way.
FileDescriptor openFolderBeneath(const FileDescriptor& root, const fs::path& rootPath,
                                 const std::vector<std::string>& components, std::size_t count, bool create)
{
    // Starting from a duplicate leaves the caller's root descriptor open, and makes count 0 return
    // the root itself.
    FileDescriptor folder(::dup(root.get()));
    if (folder.get() < 0) {
        throwSystemError(Operation::open, rootPath, errno);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto shown = rootPath / joined(components, i + 1);
        // mkdirat never follows a link in its last component; openBeneath
        // then checks where an existing entry of that name leads.
        if (create && ::mkdirat(folder.get(), components[i].c_str(), 0777) != 0 && errno != EEXIST) {
            throwSystemError(Operation::create, shown, errno);
        }
        // Each step resolves from the root again, not from the previous folder: for {"a", "b"} it
        // opens "a", then "a/b". A link in a that points to "../c" still lies inside the root and
        // is accepted, whereas resolving it beneath a would refuse it.
        folder = openBeneath(root, joined(components, i + 1), O_RDONLY | O_DIRECTORY, shown);
    }
    return folder;
}

// A directory stream over fd, which it then owns.
DirectoryHandle directoryStream(FileDescriptor fd, Operation operation, const fs::path& shown)
{
    // Callers pass the result of dup or openat unchecked; its failure is reported here under their
    // operation.
    if (fd.get() < 0) {
        throwSystemError(operation, shown, errno);
    }
    DirectoryHandle directory(::fdopendir(fd.get()));
    if (directory == nullptr) {
        throwSystemError(operation, shown, errno);
    }
    // Given up only once fdopendir has succeeded, since from then on closedir closes the
    // descriptor; before that, fd still owns it on the error path.
    fd.release();
    return directory;
}

// Reads all names before returning, so removeEntry does not delete from a folder while its stream
// is still being read.
std::vector<std::string> entryNames(DIR* directory, const fs::path& shown)
{
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0) {
                throwSystemError(Operation::read, shown, errno);
            }
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
}

// Removes name inside parent without following a symbolic link anywhere: a
// link is removed itself, never what it points to.
void removeEntry(int parent, const std::string& name, const fs::path& shown)
{
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        throwSystemError(Operation::remove, shown, errno);
    }
    if (S_ISDIR(status.st_mode)) {
        // O_NOFOLLOW makes the open fail if the folder was replaced by a link after the fstatat
        // above.
        const auto directory = directoryStream(
            FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
            Operation::remove, shown);
        // Children go first because AT_REMOVEDIR works only on an empty folder. The first failure
        // throws and ends the whole removal; what was already deleted stays deleted.
        for (const auto& child : entryNames(directory.get(), shown)) {
            removeEntry(::dirfd(directory.get()), child, shown / child);
        }
    }
    if (::unlinkat(parent, name.c_str(), S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        throwSystemError(Operation::remove, shown, errno);
    }
}

// Folder paths end in a slash: "b" in "/a/" becomes "/a/b/" if it is a folder and "/a/b"
// otherwise. Flags of 0 make fstatat follow links, so a link to a folder is listed as a folder.
StorageItem listedItem(int folder, std::string name, const std::string& folderPath)
{
    // An entry whose values cannot be read (a dangling link) is still listed,
    // as an undated empty file.
    struct stat status {};
    const bool known = ::fstatat(folder, name.c_str(), &status, 0) == 0;
    const bool isDirectory = known && S_ISDIR(status.st_mode);
    const std::int64_t size = known && !isDirectory ? static_cast<std::int64_t>(status.st_size) : 0;
    std::optional<Date> modifiedAt;
    if (known) {
        modifiedAt = Date::fromTimeIntervalSince1970(static_cast<double>(status.st_mtim.tv_sec) +
                                                     static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
    }
    std::string path;
    path.reserve(folderPath.size() + name.size() + 1);
    path.append(folderPath).append(name);
    if (isDirectory) {
        path += '/';
    }
    return StorageItem(std::nullopt, std::move(name), std::move(path), isDirectory, false, size, modifiedAt,
                       std::nullopt, std::nullopt);
}

} // namespace

LocalFileProvider::LocalFileProvider(fs::path rootURL) : m_rootURL(std::move(rootURL))
{
}

// Splits at slashes and drops empty and "." pieces: "/a//./b/" gives {"a", "b"}. Names that merely
// contain dots, such as "..a", are kept.
std::vector<std::string> LocalFileProvider::componentsOf(const std::string& path)
{
    // The system calls take C strings, which would end at the NUL and name a different entry.
    if (path.find('\0') != std::string::npos) {
        throw StorageClientError::unsupportedOperation("The path contains a NUL character.");
    }
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const auto piece = path.substr(start, slash - start);
        if (piece == "..") {
            throw StorageClientError::unsupportedOperation("The path " + path +
                                                           " leaves the local folder: \"..\" is not allowed.");
        }
        if (!piece.empty() && piece != ".") {
            components.push_back(piece);
        }
        start = slash + 1;
    }
    return components;
}

// Components never hold a slash, so each one is appended; an absolute one would replace the root.
fs::path LocalFileProvider::resolveURL(const std::vector<std::string>& components) const
{
    auto url = m_rootURL;
    for (const auto& component : components) {
        url /= component;
    }
    return url;
}

std::vector<StorageItem> LocalFileProvider::listDirectory(const std::string& path, std::stop_token stop) const
{
    const auto components = componentsOf(path);
    const auto url = resolveURL(components);
    throwIfStopped(stop);

    const auto folder = openFolder(url);
    // The stream owns and closes the duplicate, while folder stays open for the lookups in
    // listedItem.
    const auto directory = directoryStream(FileDescriptor(::dup(folder.get())), Operation::read, url);
    const auto folderPath = folderPathOf(components);
    // Each entry is looked at once, as the folder is read: one stat each.
    std::vector<StorageItem> items;
    for (std::size_t seen = 0;; ++seen) {
        if (seen % entriesPerCancellationCheck == 0) {
            throwIfStopped(stop);
        }
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (entry == nullptr) {
            if (errno != 0) {
                throwSystemError(Operation::read, url, errno);
            }
            break;
        }
        // Hidden names (".", ".." among them) are never listed.
        if (entry->d_name[0] != '.') {
            items.push_back(listedItem(folder.get(), entry->d_name, folderPath));
        }
    }
    throwIfStopped(stop);
    NaturalOrder::sortFoldersFirst(items);
    return items;
}

ByteBuffer LocalFileProvider::download(const std::string& path, std::stop_token stop) const
{
    // A default bound has the largest 64-bit value as its limit, so it refuses no size.
    return downloadWithin(path, MemoryBound{}, std::move(stop));
}

ByteBuffer LocalFileProvider::downloadWithin(const std::string& path, const MemoryBound& bound,
                                             std::stop_token stop) const
{
    const auto url = resolveURL(componentsOf(path));
    throwIfStopped(stop);
    const FileDescriptor file(::open(url.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throwSystemError(Operation::read, url, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throwSystemError(Operation::read, url, errno);
    }
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(status.st_mode)) {
        throwSystemError(Operation::read, url, EISDIR);
    }
    // The size comes from the open descriptor, so it belongs to the very file read below, even if
    // the path is renamed meanwhile.
    bound.check(status.st_size);
    ByteBuffer data;
    if (status.st_size > 0) {
        data.reserve(static_cast<std::size_t>(status.st_size));
    }
    ByteBuffer chunk(ioChunkSize);
    for (;;) {
        throwIfStopped(stop);
        const auto result = ::read(file.get(), chunk.data(), chunk.size());
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError(Operation::read, url, errno);
        }
        if (result == 0) {
            return data;
        }
        // A file still being written, or one that never ends (a device, a pipe).
        bound.check(static_cast<std::int64_t>(data.size()) + result);
        // Only the result bytes just read are appended, as a read may fill less than the chunk.
        // The check comes first, so data never grows past the bound.
        data.insert(data.end(), chunk.begin(), chunk.begin() + result);
    }
}

void LocalFileProvider::upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>&,
                               std::stop_token stop) const
{
    const auto components = componentsOf(path);
    const auto url = resolveURL(components);
    // Must precede the size() - 1 and back() below, which need at least one component.
    if (components.empty()) {
        throwSystemError(Operation::write, url, EISDIR);
    }
    throwIfStopped(stop);
    fs::create_directories(m_rootURL);
    const auto root = openFolder(m_rootURL);
    // For "/a/b/c.txt" this opens or makes a/b, and c.txt is the name written inside it.
    const auto folder = openFolderBeneath(root, m_rootURL, components, components.size() - 1, true);
    const auto& name = components.back();

    AtomicFileWriter::write(folder.get(), name, url, data, AtomicFileWriter::Access::shared, stop);
}

void LocalFileProvider::createDirectory(const std::string& path, std::stop_token stop) const
{
    const auto components = componentsOf(path);
    throwIfStopped(stop);
    fs::create_directories(m_rootURL);
    const auto root = openFolder(m_rootURL);
    // "/" makes at most the root. An existing file under the last name passes mkdirat as EEXIST,
    // but then fails to open as a folder.
    openFolderBeneath(root, m_rootURL, components, components.size(), true);
}

void LocalFileProvider::deletePath(const std::string& path, std::stop_token stop) const
{
    const auto components = componentsOf(path);
    if (components.empty()) {
        throw StorageClientError::unsupportedOperation("The root of a local folder connection cannot be deleted.");
    }
    throwIfStopped(stop);
    const auto root = openFolder(m_rootURL);
    // Without create, a missing parent is an error and nothing is made. The last component is left
    // out so that removeEntry sees a link itself, not its target.
    const auto folder = openFolderBeneath(root, m_rootURL, components, components.size() - 1, false);
    removeEntry(folder.get(), components.back(), resolveURL(components));
}

// The arguments are ignored, so the refusal is the same whether or not the path exists.
std::string LocalFileProvider::generatePresignedURL(const std::string&, std::int64_t, std::stop_token) const
{
    throw StorageClientError::unsupportedOperation("Local folders do not support S3 presigned URLs.");
}

} // namespace quillmark
