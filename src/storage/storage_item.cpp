/*
 * Implements a listing entry that keeps its common fields inline and moves the uncommon ones, an
 * id differing from the path and a content type, into a separately allocated block. Construction
 * and the setters decide when that block is needed, and the getters fall back to the path or to an
 * empty value without it. Icons come from shared static tables, while size and date texts are
 * formatted at each call.
 */
#include "storage/storage_item.hpp"

#include <algorithm>
#include <unordered_map>

#include "storage/ascii_text.hpp"
#include "storage/byte_count_formatter.hpp"
#include "storage/modified_date_formatter.hpp"

namespace quillmark {

namespace {

constexpr std::string_view emDash = "\u2014";

// Returns a reference into a static map, valid until program exit. A symbol missing from the list
// makes at() throw std::out_of_range, so a new icon must be added there before anything asks for
// it.
const std::string& symbolNamed(std::string_view symbol)
{
    // Every icon name the rule gives, made once: reading an item's icon
    // copies nothing.
    static const auto names = [] {
        std::unordered_map<std::string_view, std::string> made;
        for (const auto* name : {"arrow.turn.up.left", "folder.fill", "doc.fill", "photo.fill", "film.fill", "waveform",
                                 "doc.richtext.fill", "archivebox.fill", "curlybraces",
                                 "chevron.left.forwardslash.chevron.right", "doc.text.fill", "lock.shield.fill"}) {
            // The key views the string literal, which outlives the map.
            made.emplace(name, name);
        }
        return made;
    }();
    return names.at(symbol);
}

// Maps a lower-case extension to its icon name. The stored pointers stay good because the map
// behind symbolNamed is not changed once made, and unordered_map does not move its elements.
const std::unordered_map<std::string_view, const std::string*>& iconByExtension()
{
    static const auto table = [] {
        std::unordered_map<std::string_view, const std::string*> map;
        const auto add = [&map](std::string_view symbol, std::initializer_list<std::string_view> extensions) {
            for (const auto extension : extensions) {
                // emplace keeps the first entry, so an extension listed under two symbols would
                // stay with the earlier one.
                map.emplace(extension, &symbolNamed(symbol));
            }
        };
        add("photo.fill", {"png", "jpg", "jpeg", "webp", "svg", "gif", "heic", "avif"});
        add("film.fill", {"mp4", "mov", "mkv", "webm"});
        add("waveform", {"mp3", "wav", "m4a", "flac"});
        add("doc.richtext.fill", {"pdf"});
        add("archivebox.fill", {"zip", "tar", "gz", "tgz", "zst", "dmg"});
        add("curlybraces", {"json", "yaml", "yml", "xml", "toml", "plist"});
        add("chevron.left.forwardslash.chevron.right", {"cpp", "ts", "js", "py", "rs", "go", "sh", "sql"});
        add("doc.text.fill", {"md", "txt", "log", "csv"});
        add("lock.shield.fill", {"quillmark"});
        return map;
    }();
    return table;
}

} // namespace

StorageItem::StorageItem(std::optional<std::string> id, std::string name, std::string path, bool isDirectory,
                         bool isParentDirectory, std::int64_t size, std::optional<Date> modifiedAt,
                         std::optional<std::string> etag, std::optional<std::string> contentType)
    : m_name(std::move(name)), m_path(std::move(path)), m_etag(std::move(etag)), m_size(size),
      m_modifiedAt(modifiedAt ? modifiedAt->timeIntervalSinceReferenceDate() : 0.0),
      m_hasModifiedAt(modifiedAt.has_value()), m_isDirectory(isDirectory), m_isParentDirectory(isParentDirectory)
{
    // An id equal to the path is dropped, since id() returns the path anyway and the allocation is
    // saved. The test reads m_path because the parameter has already been moved from.
    if (id && *id != m_path) {
        rare().id = std::move(id);
    }
    if (contentType) {
        rare().contentType = std::move(contentType);
    }
}

// Written by hand because unique_ptr cannot be copied: the rare block is cloned, so the two items
// share nothing. A new field must be added to this list, or copies will silently lose it.
StorageItem::StorageItem(const StorageItem& other)
    : m_name(other.m_name), m_path(other.m_path), m_etag(other.m_etag),
      m_rare(other.m_rare ? std::make_unique<Rare>(*other.m_rare) : nullptr), m_size(other.m_size),
      m_modifiedAt(other.m_modifiedAt), m_hasModifiedAt(other.m_hasModifiedAt), m_isDirectory(other.m_isDirectory),
      m_isParentDirectory(other.m_isParentDirectory), m_nameOrder(other.m_nameOrder)
{
}

StorageItem& StorageItem::operator=(const StorageItem& other)
{
    if (this != &other) {
        // Copies first and then moves, so an allocation failure leaves this item unchanged.
        StorageItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The fixed id keeps this row distinct from a real entry whose path is targetPath.
StorageItem StorageItem::parentDirectory(std::string targetPath)
{
    return StorageItem(std::string(parentDirectoryID), "..", std::move(targetPath), true, true, 0, std::nullopt,
                       std::nullopt, std::nullopt);
}

// The parent test must come first, because a ".." row also has isDirectory set and would otherwise
// show a folder.
const std::string& StorageItem::resolveIconName(std::string_view name, bool isDirectory, bool isParentDirectory)
{
    if (isParentDirectory) {
        return symbolNamed("arrow.turn.up.left");
    }
    if (isDirectory) {
        return symbolNamed("folder.fill");
    }
    // Only the part after the last dot counts: in "backup.tar.GZ" the dot is at 10 and the size is
    // 13, leaving 2 characters that lower to "gz" and give the archive icon. A name ending in a
    // dot has no extension and gets the plain document icon.
    const auto dot = name.rfind('.');
    // No extension in the table is longer than this; a longer one is no hit.
    constexpr std::size_t longestExtension = 16;
    if (dot != std::string_view::npos && dot + 1 < name.size() && name.size() - dot - 1 <= longestExtension) {
        // The length test above keeps the extension within this stack buffer, so a lookup
        // allocates nothing. Only ASCII letters are folded, whatever the locale.
        char lowered[longestExtension];
        const auto extension = name.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), lowered,
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        const auto& table = iconByExtension();
        // The length is passed explicitly because the buffer has no terminating null.
        const auto found = table.find(std::string_view(lowered, extension.size()));
        if (found != table.end()) {
            return *found->second;
        }
    }
    return symbolNamed("doc.fill");
}

std::optional<Date> StorageItem::modifiedAt() const
{
    if (!m_hasModifiedAt) {
        return std::nullopt;
    }
    return Date::fromTimeIntervalSinceReferenceDate(m_modifiedAt);
}

const std::optional<std::string>& StorageItem::contentType() const
{
    // The getter returns a reference, so the empty value has to outlive the call.
    static const std::optional<std::string> none;
    return m_rare ? m_rare->contentType : none;
}

std::string StorageItem::formattedSize() const
{
    return m_isDirectory ? std::string(emDash) : ByteCountFormatter::fileStyle(m_size);
}

std::string StorageItem::formattedModifiedAt() const
{
    return m_hasModifiedAt ? ModifiedDateFormatter::format(Date::fromTimeIntervalSinceReferenceDate(m_modifiedAt))
                           : std::string(emDash);
}

double StorageItem::sortableModifiedTimeInterval() const
{
    // Undated items sort together with 1970-01-01, and above dates before it.
    return m_hasModifiedAt ? Date::fromTimeIntervalSinceReferenceDate(m_modifiedAt).timeIntervalSince1970() : 0.0;
}

void StorageItem::setPath(std::string path)
{
    // The id was the old path and stays what it was.
    if (!(m_rare && m_rare->id) && path != m_path) {
        // Must run before m_path is overwritten. An item at "a/b" moved to "a/c" keeps the id
        // "a/b", and later moves leave that id alone.
        rare().id = m_path;
    }
    m_path = std::move(path);
}

void StorageItem::setModifiedAt(std::optional<Date> modifiedAt)
{
    m_hasModifiedAt = modifiedAt.has_value();
    m_modifiedAt = modifiedAt ? modifiedAt->timeIntervalSinceReferenceDate() : 0.0;
}

void StorageItem::setContentType(std::optional<std::string> contentType)
{
    // Clearing a type that was never set needs no block, so none is allocated.
    if (contentType || m_rare) {
        rare().contentType = std::move(contentType);
    }
}

// Compares what the getters return, so an item with no rare block equals one whose block is empty.
bool StorageItem::operator==(const StorageItem& other) const
{
    return m_name == other.m_name && m_path == other.m_path && id() == other.id() &&
           m_isDirectory == other.m_isDirectory && m_isParentDirectory == other.m_isParentDirectory &&
           m_size == other.m_size && modifiedAt() == other.modifiedAt() && m_etag == other.m_etag &&
           contentType() == other.contentType();
}

// Allocates on first use; call it only to write, as reading through it would give each item a
// block.
StorageItem::Rare& StorageItem::rare()
{
    if (!m_rare) {
        m_rare = std::make_unique<Rare>();
    }
    return *m_rare;
}

} // namespace quillmark
