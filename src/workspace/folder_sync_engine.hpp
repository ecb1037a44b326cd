#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/connection_bookmark.hpp"
#include "storage/storage_item.hpp"
#include "storage/sync_diff_entry.hpp"

namespace quillmark {

// Plans a one-way, one-level sync from a source folder listing to a target
// folder listing, file by file. Pure: no input or output, no state. Folders
// are ignored and modification dates are never compared.
class FolderSyncEngine {
public:
    // The connections and folders a plan was computed for. The workspace
    // fills it in and runs a plan only while both panes still show them.
    struct ComparedFolders {
        ConnectionBookmark sourceBookmark;
        std::string sourcePath;
        ConnectionBookmark targetBookmark;
        std::string targetPath;

        bool operator==(const ComparedFolders&) const = default;
    };

    struct DiffSummary {
        // One per relative path that needs or reports something, in
        // code-point order of the paths' UTF-8 text.
        std::vector<SyncDiffEntry> entries;
        std::int64_t uploadNewCount = 0;
        std::int64_t updateCount = 0;
        std::int64_t deleteCount = 0;
        std::int64_t identicalCount = 0;
        // Source bytes of every upload and update.
        std::int64_t totalTransferBytes = 0;
        // Absent in a plan computeDiff made on its own.
        std::optional<ComparedFolders> comparedFolders;

        bool operator==(const DiffSummary&) const = default;
    };

    FolderSyncEngine() = delete;

    // Never fails. The listings are taken by value: a caller that moves them
    // in has its items moved into the entries instead of copied.
    // With compareETags false the files of both sides are compared as if
    // they had no ETags (by size alone).
    static DiffSummary computeDiff(std::vector<StorageItem> sourceItems, const std::string& sourceRootPath,
                                   std::vector<StorageItem> targetItems, const std::string& targetRootPath,
                                   bool mirrorDeleteExtras, bool compareETags = true);
    // Whether the ETags of two stores say the same of the same bytes: only
    // S3-compatible stores derive them alike, and the demo sandbox its own
    // from the content. Every other server makes its own (Apache WebDAV from
    // inode, size and time), so such tags never match, even for identical
    // files.
    static bool etagsComparable(StorageProtocol source, StorageProtocol target);

private:
    struct IndexedItem {
        std::uint64_t head;   // the 8 key bytes after the common prefix of all keys, big-endian
        std::size_t offset;   // of the key in the index's key bytes
        std::size_t length;   // of the key
        std::size_t position; // of the item in its listing
    };
    // One listing's files sorted by relative path, one per path. The keys are
    // copied into one buffer: sorting and merging read that compact buffer
    // instead of items spread over the heap.
    struct RelativePathIndex {
        std::vector<char> keyBytes;
        std::vector<IndexedItem> items;

        std::string_view keyOf(const IndexedItem& item) const { return {keyBytes.data() + item.offset, item.length}; }
    };

    // "/" + the root without its outer slashes + "/", or "/" for the root.
    static std::string normalizePrefix(std::string_view rootPath);
    // The files of a listing keyed by their path below the root (by name when
    // outside it); of two files with one key the later in the listing wins.
    static RelativePathIndex indexByRelativePath(const std::vector<StorageItem>& items, std::string_view rootPath);
    // How many keys two indexes hold together.
    static std::size_t unionSize(const RelativePathIndex& a, const RelativePathIndex& b);
    // The tag without surrounding white space, weak marker and quotes; absent
    // when nothing is left. Lower-casing is left to the comparison.
    static std::optional<std::string_view> normalizeETag(const std::optional<std::string>& etag);
};

} // namespace quillmark
