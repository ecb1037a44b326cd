/*
 * Keeps objects in flat ordered maps and derives the folder view from the prefixes of their keys.
 * Each operation brings its path into key or prefix form and works on the profile's bucket under
 * the mutex; reads return copies, so no result refers to the map once the lock is gone. Writing to
 * an unknown profile creates its bucket, whereas listing one gives nothing, deleting from one does
 * nothing and downloading from one throws. The two entry factories decide the form of names and
 * folder paths that the listing relies on.
 */
#include "storage/demo_sandbox_store.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "storage/demo_sandbox_data.hpp"
#include "storage/natural_order.hpp"
#include "storage/s3_signer.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

// The last component of a key, ignoring trailing "/"; "/" alone stays "/".
std::string lastPathComponent(std::string_view key)
{
    // For "/releases/" the last other character is at 8, so the trimmed text is "/releases" and
    // the part after its last slash is "releases".
    const auto end = key.find_last_not_of('/');
    if (end == std::string_view::npos) {
        return key.empty() ? std::string() : std::string("/");
    }
    const auto trimmed = key.substr(0, end + 1);
    const auto slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

// The pieces are views into text and must not outlive it. Doubled and trailing slashes add no
// piece: "a//b/" gives "a" and "b".
std::vector<std::string_view> nonEmptyPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A missing slash counts as one at the end of the text, so the last piece is still taken
        // and start then passes the size, which ends the loop. In "a/b" start goes 0, 2, 4.
        const auto slash = std::min(text.find('/', start), text.size());
        if (slash > start) {
            pieces.push_back(text.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return pieces;
}

// The entries whose keys begin with prefix, as a range of the ordered map.
template <typename Map> auto entriesUnder(Map& bucket, const std::string& prefix)
{
    // In an ordered map the keys that share a prefix stand side by side, so the scan can stop at
    // the first key without it. With no match both ends are equal and the range is empty.
    const auto first = bucket.lower_bound(prefix);
    auto last = first;
    while (last != bucket.end() && last->first.starts_with(prefix)) {
        ++last;
    }
    return std::pair(first, last);
}

} // namespace

DemoSandboxStore::DemoSandboxStore(Buckets initial) : m_buckets(std::move(initial))
{
}

DemoSandboxStore& DemoSandboxStore::shared()
{
    static DemoSandboxStore store(DemoSandboxData::initialStore());
    return store;
}

std::vector<StorageItem> DemoSandboxStore::list(const std::string& profileKey, const std::string& path) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<StorageItem> rows;
    const auto* bucket = bucketOf(profileKey);
    if (bucket == nullptr) {
        return rows;
    }
    const auto prefix = folderPrefixOf(path);
    std::set<std::string> folderRows;
    const auto [first, last] = entriesUnder(*bucket, prefix);
    for (auto entry = first; entry != last; ++entry) {
        const auto& [key, stored] = *entry;
        // What follows the prefix decides the row. Under "/" the key
        // "/releases/quillmark-1.0.0.dmg" leaves two pieces and stands for the folder "releases";
        // under "/releases/" it leaves one and is a file row.
        const auto pieces = nonEmptyPieces(std::string_view(key).substr(prefix.size()));
        // The listed folder's own entry has the prefix as its key and is no row of itself.
        if (pieces.empty()) {
            continue;
        }
        if (pieces.size() == 1 && !stored.item.isDirectory()) {
            rows.push_back(stored.item);
            continue;
        }
        auto folderKey = prefix + std::string(pieces.front()) + "/";
        // A folder's entry and all objects below it lead to the same folder key; only the first of
        // them adds a row.
        if (!folderRows.insert(folderKey).second) {
            continue;
        }
        // A stored entry is preferred because it knows its modification time; the made-up row has
        // none.
        const auto folder = bucket->find(folderKey);
        if (folder != bucket->end()) {
            rows.push_back(folder->second.item);
        } else {
            rows.emplace_back(std::nullopt, std::string(pieces.front()), std::move(folderKey), true, false, 0,
                              std::nullopt, std::nullopt, std::nullopt);
        }
    }
    NaturalOrder::sortFoldersFirst(rows);
    return rows;
}

std::vector<StorageItem> DemoSandboxStore::listAllFilesRecursive(const std::string& profileKey,
                                                                 const std::string& path) const
{
    const std::lock_guard lock(m_mutex);
    std::vector<StorageItem> files;
    const auto* bucket = bucketOf(profileKey);
    if (bucket == nullptr) {
        return files;
    }
    const auto prefix = folderPrefixOf(path);
    for (const auto& [key, stored] : *bucket) {
        // The prefix ends in "/", so listing "/media" does not take in "/media-old/x".
        if (!stored.item.isDirectory() && stored.item.path().starts_with(prefix)) {
            files.push_back(stored.item);
        }
    }
    // std::string compares bytes as unsigned values, which for UTF-8 text is code-point order.
    std::stable_sort(files.begin(), files.end(),
                     [](const StorageItem& a, const StorageItem& b) { return a.path() < b.path(); });
    return files;
}

ByteBuffer DemoSandboxStore::download(const std::string& profileKey, const std::string& path) const
{
    const auto key = keyOf(path);
    const std::lock_guard lock(m_mutex);
    if (const auto* bucket = bucketOf(profileKey)) {
        const auto entry = bucket->find(key);
        if (entry != bucket->end()) {
            // The copy is made while the lock is still held, so a later upload or deletion cannot
            // change what the caller receives.
            return entry->second.data;
        }
    }
    throw StorageClientError::notFound(key);
}

void DemoSandboxStore::upload(const std::string& profileKey, const std::string& path, const ByteBuffer& data)
{
    const auto key = keyOf(path);
    // The data is copied and hashed before the lock is taken, so other callers wait only for the
    // insertion.
    auto entry = makeFileEntry(key, data, Date::now(), entityTagOf(data));
    const std::lock_guard lock(m_mutex);
    m_buckets[profileKey].insert_or_assign(key, std::move(entry));
}

void DemoSandboxStore::createDirectory(const std::string& profileKey, const std::string& path)
{
    auto entry = makeFolderEntry(keyOf(path), Date::now());
    const std::lock_guard lock(m_mutex);
    // The map key comes from the finished entry because the factory may have added the final "/":
    // "/specs" is stored as "/specs/". Creating an existing folder again renews its entry and
    // leaves the objects below it alone.
    m_buckets[profileKey].insert_or_assign(entry.item.path(), std::move(entry));
}

void DemoSandboxStore::deletePath(const std::string& profileKey, const std::string& path)
{
    const auto key = keyOf(path);
    const std::lock_guard lock(m_mutex);
    // A lookup by find, since indexing would create a bucket for an unknown profile.
    const auto bucket = m_buckets.find(profileKey);
    if (bucket == m_buckets.end()) {
        return;
    }
    if (key.ends_with('/')) {
        // The range includes the folder's own entry, whose key equals the prefix; "/" empties the
        // bucket.
        const auto [first, last] = entriesUnder(bucket->second, key);
        bucket->second.erase(first, last);
    } else {
        bucket->second.erase(key);
    }
}

const DemoSandboxStore::Bucket* DemoSandboxStore::bucketOf(const std::string& profileKey) const
{
    // The pointer leads into m_buckets, so it must not be used after the mutex is released.
    const auto bucket = m_buckets.find(profileKey);
    return bucket == m_buckets.end() ? nullptr : &bucket->second;
}

std::string DemoSandboxStore::keyOf(const std::string& path)
{
    // A trailing "/" is kept, because deletePath tells a folder from a single object by it.
    return path.starts_with('/') ? path : "/" + path;
}

std::string DemoSandboxStore::folderPrefixOf(const std::string& path)
{
    const auto first = path.find_first_not_of('/');
    if (first == std::string::npos) {
        return "/";
    }
    // For "//media/" first is 2 and last is 6, so 5 characters are kept and the result is
    // "/media/". Slashes inside the path stay as they are.
    const auto last = path.find_last_not_of('/');
    return "/" + path.substr(first, last - first + 1) + "/";
}

std::string DemoSandboxStore::entityTagOf(const ByteBuffer& data)
{
    return "\"" + S3Signer::sha256Hex(data).substr(0, 12) + "\"";
}

DemoSandboxStore::Entry DemoSandboxStore::makeFileEntry(const std::string& key, ByteBuffer data, Date modifiedAt,
                                                        std::string etag)
{
    // Read before data is moved into the entry.
    const auto size = static_cast<std::int64_t>(data.size());
    return Entry{StorageItem(std::nullopt, lastPathComponent(key), key, false, false, size, modifiedAt, std::move(etag),
                             std::nullopt),
                 std::move(data)};
}

DemoSandboxStore::Entry DemoSandboxStore::makeFolderEntry(std::string key, Date modifiedAt)
{
    if (!key.ends_with('/')) {
        key += '/';
    }
    // The name has to be taken before key is moved into the item.
    auto name = lastPathComponent(key);
    return Entry{StorageItem(std::nullopt, std::move(name), std::move(key), true, false, 0, modifiedAt, std::nullopt,
                             std::nullopt),
                 {}};
}

} // namespace quillmark
