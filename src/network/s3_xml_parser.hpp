#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/storage_item.hpp"

namespace quillmark {

// Turns the XML bodies of ListBuckets and of one ListObjectsV2 page (listed
// with delimiter "/") into listing items. Bytes in, records out: nothing is
// fetched, external entities are refused.
class S3XMLParser {
public:
    struct ListObjectsV2Page {
        std::vector<StorageItem> items; // in document order
        bool isTruncated = false;
        // Absent when the page gives none or an empty one.
        std::optional<std::string> nextContinuationToken;

        bool operator==(const ListObjectsV2Page&) const = default;
    };

    // One folder item "/name/" per bucket. Throws StorageClientError::parseError.
    static std::vector<StorageItem> parseListBuckets(std::span<const std::uint8_t> data);

    // currentPrefix is the listed prefix: empty for the bucket's root, else
    // ending in "/". Item paths are pathRoot followed by the object key.
    // Throws StorageClientError::parseError.
    static ListObjectsV2Page parseListObjectsV2Page(std::span<const std::uint8_t> data,
                                                    const std::string& currentPrefix,
                                                    const std::string& pathRoot = "/");
};

} // namespace quillmark
