#include "storage/storage_item.hpp"

#include <algorithm>
#include <unordered_map>

#include "storage/ascii_text.hpp"
#include "storage/byte_count_formatter.hpp"
#include "storage/modified_date_formatter.hpp"

namespace quillmark {

namespace {

constexpr std::string_view emDash = "\u2014";

const std::unordered_map<std::string_view, std::string_view>& iconByExtension()
{
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        const auto add = [&map](std::string_view symbol, std::initializer_list<std::string_view> extensions) {
            for (const auto extension : extensions) {
                map.emplace(extension, symbol);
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
    : m_id(id ? std::move(*id) : path), m_name(std::move(name)), m_path(std::move(path)), m_isDirectory(isDirectory),
      m_isParentDirectory(isParentDirectory), m_size(size), m_modifiedAt(modifiedAt), m_etag(std::move(etag)),
      m_contentType(std::move(contentType))
{
    recomputeIconName();
    recomputeFormattedSize();
    recomputeFormattedModifiedAt();
}

StorageItem StorageItem::parentDirectory(std::string targetPath)
{
    return StorageItem(std::string(parentDirectoryID), "..", std::move(targetPath), true, true, 0, std::nullopt,
                       std::nullopt, std::nullopt);
}

std::string StorageItem::resolveIconName(std::string_view name, bool isDirectory, bool isParentDirectory)
{
    if (isParentDirectory) {
        return "arrow.turn.up.left";
    }
    if (isDirectory) {
        return "folder.fill";
    }
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < name.size()) {
        const auto& table = iconByExtension();
        const auto found = table.find(AsciiText::lowerCased(name.substr(dot + 1)));
        if (found != table.end()) {
            return std::string(found->second);
        }
    }
    return "doc.fill";
}

double StorageItem::sortableModifiedTimeInterval() const
{
    return m_modifiedAt ? m_modifiedAt->timeIntervalSince1970() : 0.0;
}

void StorageItem::setName(std::string name)
{
    m_name = std::move(name);
    recomputeIconName();
}

void StorageItem::setPath(std::string path)
{
    m_path = std::move(path);
}

void StorageItem::setIsDirectory(bool isDirectory)
{
    m_isDirectory = isDirectory;
    recomputeIconName();
    recomputeFormattedSize();
}

void StorageItem::setIsParentDirectory(bool isParentDirectory)
{
    m_isParentDirectory = isParentDirectory;
    recomputeIconName();
}

void StorageItem::setSize(std::int64_t size)
{
    m_size = size;
    recomputeFormattedSize();
}

void StorageItem::setModifiedAt(std::optional<Date> modifiedAt)
{
    m_modifiedAt = modifiedAt;
    recomputeFormattedModifiedAt();
}

void StorageItem::setEtag(std::optional<std::string> etag)
{
    m_etag = std::move(etag);
}

void StorageItem::setContentType(std::optional<std::string> contentType)
{
    m_contentType = std::move(contentType);
}

void StorageItem::recomputeIconName()
{
    m_cachedIconName = resolveIconName(m_name, m_isDirectory, m_isParentDirectory);
}

void StorageItem::recomputeFormattedSize()
{
    m_cachedFormattedSize = m_isDirectory ? std::string(emDash) : ByteCountFormatter::fileStyle(m_size);
}

void StorageItem::recomputeFormattedModifiedAt()
{
    m_cachedFormattedModifiedAt = m_modifiedAt ? ModifiedDateFormatter::format(*m_modifiedAt) : std::string(emDash);
}

} // namespace quillmark
