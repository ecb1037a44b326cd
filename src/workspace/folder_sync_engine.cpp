/*
 * Turns two folder listings into one ordered plan of uploads, updates, deletions and unchanged
 * files. computeDiff reduces each listing to an index of unique keys in byte order, then walks
 * both indexes in a single merge, so files with the same key meet without a lookup. Index entries
 * refer to items by their position in the listing, so a listing must keep its order until the
 * merge is over. An item is moved into the plan when the merge reaches it, after its size and tags
 * have been read.
 */
#include "workspace/folder_sync_engine.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "storage/ascii_text.hpp"
#include "storage/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::string_view arrow = " \u2192 ";

std::string sizeChangedReason(const StorageItem& source, const StorageItem& target)
{
    // The target's size stands first, so the text reads from what is there now to what the
    // transfer brings.
    std::string reason = "Size changed (";
    reason.append(target.formattedSize()).append(arrow).append(source.formattedSize()).append(")");
    return reason;
}

std::string eTagMismatchReason(std::string_view sourceTag, std::string_view targetTag)
{
    std::string reason = "ETag mismatch (";
    reason.append(AsciiText::lowerCased(targetTag)).append(arrow).append(AsciiText::lowerCased(sourceTag)).append(")");
    return reason;
}

// The merge visits items in key order, which is seldom their listing order:
// asking for an item a few steps ahead hides most of the memory latency.
template <typename Iterator> void prefetchAhead(const std::vector<StorageItem>& items, Iterator next, Iterator end)
{
    constexpr std::ptrdiff_t distance = 8;
    // Strictly greater keeps next[distance] inside the index: with nine entries left the last one
    // is requested, with eight none.
    if (end - next > distance) {
        const auto* bytes = reinterpret_cast<const char*>(&items[next[distance].position]);
        // An item can span several cache lines, so each 64-byte step gets its own request. A
        // prefetch is only a hint and changes no result.
        for (std::size_t line = 0; line < sizeof(StorageItem); line += 64) {
            __builtin_prefetch(bytes + line);
        }
    }
}

} // namespace

std::string FolderSyncEngine::normalizePrefix(std::string_view rootPath)
{
    // "//docs/a/" becomes "/docs/a/": only the outer slashes are replaced, inner ones stay. An
    // empty text has no other character either and gives "/".
    const auto first = rootPath.find_first_not_of('/');
    if (first == std::string_view::npos) {
        return "/";
    }
    const auto last = rootPath.find_last_not_of('/');
    std::string prefix = "/";
    // The closing slash stops the root "/docs" from claiming "/docs2/x" as one of its files.
    prefix.append(rootPath.substr(first, last - first + 1)).append("/");
    return prefix;
}

FolderSyncEngine::RelativePathIndex FolderSyncEngine::indexByRelativePath(const std::vector<StorageItem>& items,
                                                                          std::string_view rootPath)
{
    const std::string prefix = normalizePrefix(rootPath);
    const std::string_view slashed = prefix;
    // A path without its leading "/" is read as if it had one.
    const std::string_view bare = slashed.substr(1);

    std::vector<std::pair<std::string_view, std::size_t>> keys;
    keys.reserve(items.size());
    std::size_t totalLength = 0;
    for (std::size_t position = 0; position < items.size(); ++position) {
        const auto& item = items[position];
        if (item.isDirectory()) {
            continue;
        }
        const std::string_view path = item.path();
        const std::string_view expected = path.starts_with('/') ? slashed : bare;
        // With the root "/docs", both "/docs/a.txt" and "docs/a.txt" give the key "a.txt";
        // "/other/a.txt" lies outside and falls back to its name.
        const std::string_view key = path.starts_with(expected) ? path.substr(expected.size()) : item.name();
        if (!key.empty()) {
            keys.emplace_back(key, position);
            totalLength += key.size();
        }
    }

    RelativePathIndex index;
    index.keyBytes.reserve(totalLength);
    index.items.reserve(keys.size());
    // Starts as the whole first key and shrinks with each key that departs from it earlier:
    // "img_01.png" and "img_02.png" leave 5, for "img_0". It never exceeds a key's length, which
    // the substr below relies on.
    std::size_t common = keys.empty() ? 0 : keys.front().first.size();
    for (const auto& [key, position] : keys) {
        const auto mismatch = std::mismatch(key.begin(), key.end(), keys.front().first.begin(),
                                            keys.front().first.begin() + static_cast<std::ptrdiff_t>(common));
        common = std::min(common, static_cast<std::size_t>(mismatch.first - key.begin()));
        // The head stays 0 for now, because the common prefix is known only once every key has
        // been seen.
        index.items.push_back({0, index.keyBytes.size(), key.size(), position});
        index.keyBytes.insert(index.keyBytes.end(), key.begin(), key.end());
    }
    // Padding with zero bytes keeps the heads in key order, so most
    // comparisons end at the heads.
    for (auto& item : index.items) {
        const auto key = index.keyOf(item).substr(common);
        for (std::size_t i = 0; i < 8; ++i) {
            // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the
            // bytes already shifted in. With no common prefix, "b" gives 0x6200000000000000.
            item.head = item.head << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        }
    }

    // Equal keys end up in listing order, so the last of each run is the one kept.
    std::sort(index.items.begin(), index.items.end(), [&index](const IndexedItem& a, const IndexedItem& b) {
        // Different heads settle the order alone, since everything before them is shared. Equal
        // heads prove nothing about later bytes, so the full keys decide.
        if (a.head != b.head) {
            return a.head < b.head;
        }
        const int order = index.keyOf(a).compare(index.keyOf(b));
        return order != 0 ? order < 0 : a.position < b.position;
    });
    // Compacts in place: kept never overtakes run, so no unread entry is overwritten. Keys a, a, b
    // leave the second a and b; the dropped key's bytes stay in the buffer, so the other offsets
    // remain valid.
    auto kept = index.items.begin();
    for (auto run = index.items.begin(); run != index.items.end();) {
        auto next = std::next(run);
        while (next != index.items.end() && index.keyOf(*next) == index.keyOf(*run)) {
            ++next;
        }
        *kept++ = *std::prev(next);
        run = next;
    }
    index.items.erase(kept, index.items.end());
    return index;
}

std::size_t FolderSyncEngine::unionSize(const RelativePathIndex& a, const RelativePathIndex& b)
{
    std::size_t shared = 0;
    // Relies on both indexes being sorted and free of duplicates. Equal keys advance both sides
    // and count once: {a, b} and {b, c} give 2 + 2 - 1 = 3.
    for (auto i = a.items.begin(), j = b.items.begin(); i != a.items.end() && j != b.items.end();) {
        const int order = a.keyOf(*i).compare(b.keyOf(*j));
        shared += order == 0 ? 1 : 0;
        i += order <= 0 ? 1 : 0;
        j += order >= 0 ? 1 : 0;
    }
    return a.items.size() + b.items.size() - shared;
}

std::optional<std::string_view> FolderSyncEngine::normalizeETag(const std::optional<std::string>& etag)
{
    if (!etag) {
        return std::nullopt;
    }
    // The marker is looked for after trimming and the quotes after the marker, so W/"abc" gives
    // abc, while a pair of quotes with nothing inside gives no tag. The result is a view, not a
    // copy.
    std::string_view tag = trimmedWhitespaceAndNewlines(*etag);
    if (tag.starts_with("W/")) {
        tag.remove_prefix(2);
    }
    const auto first = tag.find_first_not_of('"');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    return tag.substr(first, tag.find_last_not_of('"') - first + 1);
}

bool FolderSyncEngine::etagsComparable(StorageProtocol source, StorageProtocol target)
{
    // computeDiff does not consult this; it goes by the compareETags it is given.
    const bool bothDemo = source == StorageProtocol::demoSandbox && target == StorageProtocol::demoSandbox;
    return (source.isS3Compatible() && target.isS3Compatible()) || bothDemo;
}

FolderSyncEngine::DiffSummary FolderSyncEngine::computeDiff(std::vector<StorageItem> sourceItems,
                                                            const std::string& sourceRootPath,
                                                            std::vector<StorageItem> targetItems,
                                                            const std::string& targetRootPath, bool mirrorDeleteExtras,
                                                            bool compareETags)
{
    const auto sources = indexByRelativePath(sourceItems, sourceRootPath);
    const auto targets = indexByRelativePath(targetItems, targetRootPath);

    DiffSummary summary;
    // Without mirroring, target-only files make no entry, so the number of sources is already
    // exact.
    summary.entries.reserve(mirrorDeleteExtras ? unionSize(sources, targets) : sources.items.size());

    // Both indexes are sorted by key: one merge walks the union in order.
    auto s = sources.items.begin();
    auto t = targets.items.begin();
    const auto sourcesEnd = sources.items.end();
    const auto targetsEnd = targets.items.end();
    while (s != sourcesEnd || t != targetsEnd) {
        prefetchAhead(sourceItems, s, sourcesEnd);
        prefetchAhead(targetItems, t, targetsEnd);
        // A side that has run out counts as greater, so the rest of the other side drains and no
        // end iterator is dereferenced.
        const int order = s == sourcesEnd ? 1 : t == targetsEnd ? -1 : sources.keyOf(*s).compare(targets.keyOf(*t));
        if (order < 0) {
            auto& source = sourceItems[s->position];
            summary.uploadNewCount += 1;
            summary.totalTransferBytes += source.size();
            summary.entries.emplace_back(std::string(sources.keyOf(*s)), std::move(source), std::nullopt,
                                         SyncAction::uploadNew, "Missing in target");
            ++s;
            continue;
        }
        if (order > 0) {
            // Without mirroring, a target-only file is passed over and appears in no count.
            if (mirrorDeleteExtras) {
                summary.deleteCount += 1;
                summary.entries.emplace_back(std::string(targets.keyOf(*t)), std::nullopt,
                                             std::move(targetItems[t->position]), SyncAction::deleteTargetOnly,
                                             "Extra file in target (Mirror Delete)");
            }
            ++t;
            continue;
        }

        auto& source = sourceItems[s->position];
        auto& target = targetItems[t->position];
        const auto sourceTag = compareETags ? normalizeETag(source.etag()) : std::nullopt;
        const auto targetTag = compareETags ? normalizeETag(target.etag()) : std::nullopt;
        const bool sameSize = source.size() == target.size();

        SyncAction action = SyncAction::identical;
        std::string reason = "Up to date";
        // Size decides first: 10 bytes against 12 is an update whatever the tags say. At equal
        // size only two present, differing tags make an update; a tag absent on either side leaves
        // the file identical.
        if (!sameSize) {
            action = SyncAction::updateTarget;
            reason = sizeChangedReason(source, target);
        } else if (sourceTag && targetTag && !AsciiText::equalsIgnoringCase(*sourceTag, *targetTag)) {
            action = SyncAction::updateTarget;
            reason = eTagMismatchReason(*sourceTag, *targetTag);
        }
        if (action == SyncAction::identical) {
            summary.identicalCount += 1;
        } else {
            summary.updateCount += 1;
            summary.totalTransferBytes += source.size();
        }
        // Both items are given up here, so the counts, the byte total and the reason have to be
        // worked out before this point.
        summary.entries.emplace_back(std::string(sources.keyOf(*s)), std::move(source), std::move(target), action,
                                     std::move(reason));
        ++s;
        ++t;
    }
    return summary;
}

} // namespace quillmark
