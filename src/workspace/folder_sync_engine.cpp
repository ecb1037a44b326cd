#include "workspace/folder_sync_engine.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmark {

namespace {

// White space and line breaks as the platform's trimming knows them: the
// ASCII controls, NEL and every Unicode space and separator.
constexpr std::array<std::string_view, 25> whiteSpace = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

std::string_view trimWhiteSpace(std::string_view text)
{
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (const auto space : whiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
            }
        }
    }
    return text;
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), asciiLower);
    return lower;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr std::string_view arrow = " \u2192 ";

std::string sizeChangedReason(const StorageItem& source, const StorageItem& target)
{
    std::string reason = "Size changed (";
    reason.append(target.formattedSize()).append(arrow).append(source.formattedSize()).append(")");
    return reason;
}

std::string eTagMismatchReason(std::string_view sourceTag, std::string_view targetTag)
{
    std::string reason = "ETag mismatch (";
    reason.append(lowercased(targetTag)).append(arrow).append(lowercased(sourceTag)).append(")");
    return reason;
}

} // namespace

std::string FolderSyncEngine::normalizePrefix(std::string_view rootPath)
{
    const auto first = rootPath.find_first_not_of('/');
    if (first == std::string_view::npos) {
        return "/";
    }
    const auto last = rootPath.find_last_not_of('/');
    std::string prefix = "/";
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

    RelativePathIndex index;
    index.reserve(items.size());
    for (std::size_t position = 0; position < items.size(); ++position) {
        const auto& item = items[position];
        if (item.isDirectory()) {
            continue;
        }
        const std::string_view path = item.path();
        const std::string_view expected = path.starts_with('/') ? slashed : bare;
        const std::string_view key = path.starts_with(expected) ? path.substr(expected.size()) : item.name();
        if (!key.empty()) {
            index.push_back({key, position});
        }
    }

    // Equal keys end up in listing order, so the last of each run is the one kept.
    std::sort(index.begin(), index.end(), [](const IndexedItem& a, const IndexedItem& b) {
        const int order = a.relativePath.compare(b.relativePath);
        return order != 0 ? order < 0 : a.position < b.position;
    });
    auto kept = index.begin();
    for (auto run = index.begin(); run != index.end();) {
        auto next = std::next(run);
        while (next != index.end() && next->relativePath == run->relativePath) {
            ++next;
        }
        *kept++ = *std::prev(next);
        run = next;
    }
    index.erase(kept, index.end());
    return index;
}

std::size_t FolderSyncEngine::unionSize(const RelativePathIndex& a, const RelativePathIndex& b)
{
    std::size_t shared = 0;
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        const int order = i->relativePath.compare(j->relativePath);
        shared += order == 0 ? 1 : 0;
        i += order <= 0 ? 1 : 0;
        j += order >= 0 ? 1 : 0;
    }
    return a.size() + b.size() - shared;
}

std::optional<std::string_view> FolderSyncEngine::normalizeETag(const std::optional<std::string>& etag)
{
    if (!etag) {
        return std::nullopt;
    }
    std::string_view tag = trimWhiteSpace(*etag);
    if (tag.starts_with("W/")) {
        tag.remove_prefix(2);
    }
    const auto first = tag.find_first_not_of('"');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    return tag.substr(first, tag.find_last_not_of('"') - first + 1);
}

FolderSyncEngine::DiffSummary FolderSyncEngine::computeDiff(std::vector<StorageItem> sourceItems,
                                                            const std::string& sourceRootPath,
                                                            std::vector<StorageItem> targetItems,
                                                            const std::string& targetRootPath, bool mirrorDeleteExtras)
{
    const auto sources = indexByRelativePath(sourceItems, sourceRootPath);
    const auto targets = indexByRelativePath(targetItems, targetRootPath);

    DiffSummary summary;
    summary.entries.reserve(mirrorDeleteExtras ? unionSize(sources, targets) : sources.size());

    // Both indexes are sorted by key: one merge walks the union in order. A
    // key is copied out before its item is moved, since the key points into it.
    auto s = sources.begin();
    auto t = targets.begin();
    while (s != sources.end() || t != targets.end()) {
        const bool takeSource = t == targets.end() || (s != sources.end() && s->relativePath <= t->relativePath);
        const bool takeTarget = s == sources.end() || (t != targets.end() && t->relativePath <= s->relativePath);

        if (takeSource && !takeTarget) {
            auto& source = sourceItems[s->position];
            summary.uploadNewCount += 1;
            summary.totalTransferBytes += source.size();
            summary.entries.emplace_back(std::string(s->relativePath), std::move(source), std::nullopt,
                                         SyncAction::uploadNew, "Missing in target");
            ++s;
            continue;
        }
        if (takeTarget && !takeSource) {
            if (mirrorDeleteExtras) {
                summary.deleteCount += 1;
                summary.entries.emplace_back(std::string(t->relativePath), std::nullopt,
                                             std::move(targetItems[t->position]), SyncAction::deleteTargetOnly,
                                             "Extra file in target (Mirror Delete)");
            }
            ++t;
            continue;
        }

        auto& source = sourceItems[s->position];
        auto& target = targetItems[t->position];
        const auto sourceTag = normalizeETag(source.etag());
        const auto targetTag = normalizeETag(target.etag());
        const bool sameSize = source.size() == target.size();

        SyncAction action = SyncAction::identical;
        std::string reason = "Up to date";
        if (!sameSize) {
            action = SyncAction::updateTarget;
            reason = sizeChangedReason(source, target);
        } else if (sourceTag && targetTag && !equalIgnoringCase(*sourceTag, *targetTag)) {
            action = SyncAction::updateTarget;
            reason = eTagMismatchReason(*sourceTag, *targetTag);
        }
        if (action == SyncAction::identical) {
            summary.identicalCount += 1;
        } else {
            summary.updateCount += 1;
            summary.totalTransferBytes += source.size();
        }
        summary.entries.emplace_back(std::string(s->relativePath), std::move(source), std::move(target), action,
                                     std::move(reason));
        ++s;
        ++t;
    }
    return summary;
}

} // namespace quillmark
