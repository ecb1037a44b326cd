#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "storage/byte_buffer.hpp"
#include "storage/storage_item.hpp"

namespace quillmark {

// The in-memory demo buckets. One mutex is held for each whole operation, so
// every operation sees and leaves a consistent map. Nothing is ever written
// to disk; the next process starts from the seed again.
class DemoSandboxStore {
public:
    struct Entry {
        StorageItem item;
        ByteBuffer data;

        bool operator==(const Entry&) const = default;
    };
    // Object key (an absolute path; folders end with "/") to entry.
    using Bucket = std::map<std::string, Entry>;
    // Profile key to its bucket.
    using Buckets = std::map<std::string, Bucket>;

    explicit DemoSandboxStore(Buckets initial);
    DemoSandboxStore(const DemoSandboxStore&) = delete;
    DemoSandboxStore& operator=(const DemoSandboxStore&) = delete;

    // Built from the seed on first use; lives until the process ends.
    static DemoSandboxStore& shared();

    // The rows directly inside the folder, folders first, in natural order.
    // Folders that hold objects but have no entry of their own get made-up rows.
    std::vector<StorageItem> list(const std::string& profileKey, const std::string& path) const;
    // Every file at any depth below the folder, by path in code-point order.
    std::vector<StorageItem> listAllFilesRecursive(const std::string& profileKey, const std::string& path) const;
    // Throws StorageClientError::notFound with the object key.
    ByteBuffer download(const std::string& profileKey, const std::string& path) const;
    void upload(const std::string& profileKey, const std::string& path, const ByteBuffer& data);
    void createDirectory(const std::string& profileKey, const std::string& path);
    // A key ending in "/" removes everything under it; any other key removes
    // only the entry with exactly that key.
    void deletePath(const std::string& profileKey, const std::string& path);

    // The key of a path: the path itself, with "/" in front when missing.
    static std::string keyOf(const std::string& path);
    // Every "/" trimmed from both ends, then "/" + rest + "/" ("/" for the root).
    static std::string folderPrefixOf(const std::string& path);
    // The entity tag of uploaded data: the first 6 bytes of its SHA-256 in
    // lower-case hexadecimal, in double quotes.
    static std::string entityTagOf(const ByteBuffer& data);
    static Entry makeFileEntry(const std::string& key, ByteBuffer data, Date modifiedAt, std::string etag);
    // Adds the final "/" to key when missing.
    static Entry makeFolderEntry(std::string key, Date modifiedAt);

private:
    // The profile's bucket, or none; the caller holds the mutex.
    const Bucket* bucketOf(const std::string& profileKey) const;

    mutable std::mutex m_mutex;
    Buckets m_buckets;
};

} // namespace quillmark
