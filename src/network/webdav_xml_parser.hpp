#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/storage_item.hpp"

namespace quillmark {

// Turns the multistatus body of a depth-1 PROPFIND into the entries of the
// listed folder. Bytes in, records out: nothing is fetched, and a document
// that refers to outside entities is refused.
class WebDAVXMLParser {
public:
    // requestedPath is the listed folder's decoded path (with or without its
    // final "/"); its own entry is left out. Items carry the server's
    // absolute paths, decoded, in document order. Throws
    // StorageClientError::parseError.
    static std::vector<StorageItem> parsePropfind(std::span<const std::uint8_t> data, const std::string& requestedPath);
};

} // namespace quillmark
