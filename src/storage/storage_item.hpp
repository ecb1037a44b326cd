#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/date.hpp"

namespace quillmark {

// One entry of a folder listing. Its three display texts (icon, size, date)
// follow from its fields and are made when they are read: a listing of a
// million items holds no per-item text beyond the name and the path, and
// only the rows that are drawn pay for formatting.
class StorageItem {
public:
    static constexpr std::string_view parentDirectoryID = "__quillmark_parent_directory__";

    // With no id, the item's id is its path.
    StorageItem(std::optional<std::string> id, std::string name, std::string path, bool isDirectory,
                bool isParentDirectory, std::int64_t size, std::optional<Date> modifiedAt,
                std::optional<std::string> etag, std::optional<std::string> contentType);
    StorageItem(const StorageItem& other);
    StorageItem(StorageItem&& other) noexcept = default;
    StorageItem& operator=(const StorageItem& other);
    StorageItem& operator=(StorageItem&& other) noexcept = default;
    ~StorageItem() = default;

    // The ".." row leading to targetPath.
    static StorageItem parentDirectory(std::string targetPath);

    static const std::string& resolveIconName(std::string_view name, bool isDirectory, bool isParentDirectory);

    const std::string& id() const { return m_rare && m_rare->id ? *m_rare->id : m_path; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    bool isDirectory() const { return m_isDirectory; }
    bool isParentDirectory() const { return m_isParentDirectory; }
    std::int64_t size() const { return m_size; }
    std::optional<Date> modifiedAt() const;
    const std::optional<std::string>& etag() const { return m_etag; }
    const std::optional<std::string>& contentType() const;

    const std::string& iconName() const { return resolveIconName(m_name, m_isDirectory, m_isParentDirectory); }
    // "—" for a folder, else the byte count in the file browser's style.
    std::string formattedSize() const;
    // "—" when undated, else the date in the user's locale and time zone.
    std::string formattedModifiedAt() const;

    // Seconds since 1970 of modifiedAt, or 0 when undated: the date column's sort key.
    double sortableModifiedTimeInterval() const;

    void setName(std::string name)
    {
        m_name = std::move(name);
        m_nameOrder = {};
    }
    void setPath(std::string path);
    void setIsDirectory(bool isDirectory) { m_isDirectory = isDirectory; }
    void setIsParentDirectory(bool isParentDirectory) { m_isParentDirectory = isParentDirectory; }
    void setSize(std::int64_t size) { m_size = size; }
    void setModifiedAt(std::optional<Date> modifiedAt);
    void setEtag(std::optional<std::string> etag) { m_etag = std::move(etag); }
    void setContentType(std::optional<std::string> contentType);

    // Equal when the fields are; the name's place in its listing's sort is not one of them.
    bool operator==(const StorageItem& other) const;

private:
    friend class NaturalOrder;

    // Where a folder sort put the name: its rank in natural order among the
    // names of that sort, so that the pane orders by name without collating
    // again. Ranks compare only within one sort; batch 0 is none. Cleared
    // when the name changes.
    struct NameOrder {
        std::uint32_t batch = 0;
        std::uint32_t rank = 0;
    };

    // What few items carry: an id of their own and a content type.
    struct Rare {
        std::optional<std::string> id;
        std::optional<std::string> contentType;
    };
    Rare& rare();

    std::string m_name;
    std::string m_path;
    std::optional<std::string> m_etag;
    std::unique_ptr<Rare> m_rare;
    std::int64_t m_size;
    // Seconds since the reference date; meaningful only with m_hasModifiedAt.
    double m_modifiedAt = 0.0;
    bool m_hasModifiedAt = false;
    bool m_isDirectory;
    bool m_isParentDirectory;
    NameOrder m_nameOrder;
};

} // namespace quillmark
