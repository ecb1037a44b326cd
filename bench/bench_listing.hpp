#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/storage_item.hpp"

namespace quillmark::bench {

inline constexpr std::size_t itemCount = 100'000;

// A large folder of made-up names, the same in every run; salt gives
// another listing of the same shape.
inline std::vector<StorageItem> makeItems(unsigned salt = 0)
{
    std::mt19937 random(42 + salt);
    const char* stems[] = {"invoice", "Photo", "report", "backup", "Track", "notes", "IMG_", "draft"};
    const char* extensions[] = {".pdf", ".jpg", ".txt", ".tar.gz", ".mp3", ".md", ".png", ".docx"};
    std::vector<StorageItem> items;
    items.reserve(itemCount);
    for (std::size_t i = 0; i < itemCount; ++i) {
        const bool folder = i % 20 == 0;
        std::string name = std::string(stems[random() % 8]) + std::to_string(random() % 1'000'000);
        if (!folder) {
            name += extensions[random() % 8];
        }
        const std::string path = "/bucket/deep/folder/" + name + (folder ? "/" : "");
        items.emplace_back(std::nullopt, name, path, folder, false, folder ? 0 : static_cast<std::int64_t>(random()),
                           Date::fromTimeIntervalSince1970(1.6e9 + random() % 100'000'000),
                           std::string("\"") + std::to_string(random()) + "\"", std::nullopt);
    }
    return items;
}

} // namespace quillmark::bench
