#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/s3_xml_parser.hpp"
#include "storage/date.hpp"
#include "storage/storage_item.hpp"

namespace quillmark {

// Collects one ListObjectsV2 page as the parser reports elements opening and
// closing. Keys and prefixes are kept exactly as sent: a key with a leading
// or trailing space is a different object from the one without.
class ListObjectsV2XMLDelegate {
public:
    // currentPrefix: empty for the bucket's root, else ending in "/". Item
    // paths are pathRoot followed by the key.
    ListObjectsV2XMLDelegate(std::string currentPrefix, std::string pathRoot);

    void didStartElement(std::string_view name);
    void foundCharacters(std::string_view text) { m_buffer.append(text); }
    void didEndElement(std::string_view name);

    S3XMLParser::ListObjectsV2Page takePage();

private:
    void endContentsChild(std::string_view name);
    void endCommonPrefixesChild(std::string_view name);
    void endTopLevelChild(std::string_view name);
    // The part of a key or prefix below the listed prefix.
    std::string_view relativePart(std::string_view keyOrPrefix) const;

    const std::string m_currentPrefix;
    const std::string m_pathRoot;
    std::vector<StorageItem> m_items;
    bool m_isTruncated = false;
    std::optional<std::string> m_nextContinuationToken;
    bool m_inContents = false;
    bool m_inCommonPrefixes = false;
    std::string m_buffer;
    std::string m_key;
    std::int64_t m_size = 0;
    std::optional<Date> m_lastModified;
    std::optional<std::string> m_etag;
};

} // namespace quillmark
