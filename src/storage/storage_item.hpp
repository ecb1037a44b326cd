#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/date.hpp"

namespace quillmark {

// One entry of a folder listing. Its three display texts are computed when
// the item is made and whenever a field they depend on is written, so that
// drawing and sorting never format anything.
class StorageItem {
public:
    static constexpr std::string_view parentDirectoryID = "__quillmark_parent_directory__";

    // With no id, the item's id is its path.
    StorageItem(std::optional<std::string> id, std::string name, std::string path, bool isDirectory,
                bool isParentDirectory, std::int64_t size, std::optional<Date> modifiedAt,
                std::optional<std::string> etag, std::optional<std::string> contentType);

    // The ".." row leading to targetPath.
    static StorageItem parentDirectory(std::string targetPath);

    static std::string resolveIconName(std::string_view name, bool isDirectory, bool isParentDirectory);

    const std::string& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    bool isDirectory() const { return m_isDirectory; }
    bool isParentDirectory() const { return m_isParentDirectory; }
    std::int64_t size() const { return m_size; }
    const std::optional<Date>& modifiedAt() const { return m_modifiedAt; }
    const std::optional<std::string>& etag() const { return m_etag; }
    const std::optional<std::string>& contentType() const { return m_contentType; }

    const std::string& iconName() const { return m_cachedIconName; }
    const std::string& formattedSize() const { return m_cachedFormattedSize; }
    const std::string& formattedModifiedAt() const { return m_cachedFormattedModifiedAt; }

    // Seconds since 1970 of modifiedAt, or 0 when undated: the date column's sort key.
    double sortableModifiedTimeInterval() const;

    void setName(std::string name);
    void setPath(std::string path);
    void setIsDirectory(bool isDirectory);
    void setIsParentDirectory(bool isParentDirectory);
    void setSize(std::int64_t size);
    void setModifiedAt(std::optional<Date> modifiedAt);
    void setEtag(std::optional<std::string> etag);
    void setContentType(std::optional<std::string> contentType);

    bool operator==(const StorageItem&) const = default;

private:
    void recomputeIconName();
    void recomputeFormattedSize();
    void recomputeFormattedModifiedAt();

    std::string m_id;
    std::string m_name;
    std::string m_path;
    bool m_isDirectory;
    bool m_isParentDirectory;
    std::int64_t m_size;
    std::optional<Date> m_modifiedAt;
    std::optional<std::string> m_etag;
    std::optional<std::string> m_contentType;
    std::string m_cachedIconName;
    std::string m_cachedFormattedSize;
    std::string m_cachedFormattedModifiedAt;
};

} // namespace quillmark
