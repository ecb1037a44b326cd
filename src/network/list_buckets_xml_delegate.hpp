#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/date.hpp"
#include "storage/storage_item.hpp"

namespace quillmark {

// Collects the buckets of a ListBuckets answer as the parser reports
// elements opening and closing.
class ListBucketsXMLDelegate {
public:
    void didStartElement(std::string_view name);
    void foundCharacters(std::string_view text) { m_buffer.append(text); }
    void didEndElement(std::string_view name);

    std::vector<StorageItem> takeItems() { return std::move(m_items); }

private:
    std::vector<StorageItem> m_items;
    bool m_inBucket = false;
    std::string m_buffer;
    std::string m_bucketName;
    std::optional<Date> m_creationDate;
};

} // namespace quillmark
