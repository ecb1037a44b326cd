#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/byte_buffer.hpp"
#include "storage/storage_item.hpp"

namespace quillmark::test {

inline ByteBuffer bytesOf(std::string_view text)
{
    return ByteBuffer(text.begin(), text.end());
}

// The paths of a listing, in its order.
inline std::vector<std::string> pathsOf(const std::vector<StorageItem>& items)
{
    std::vector<std::string> paths;
    for (const auto& item : items) {
        paths.push_back(item.path());
    }
    return paths;
}

} // namespace quillmark::test
