#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "storage/storage_item.hpp"

namespace quillmark::bench {

inline constexpr std::size_t itemCount = 100'000;

// Wall-clock seconds the work takes.
inline double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

// A local folder of itemCount entries (one in twenty a folder, the files of
// a few bytes each), made once and kept between runs under the temporary
// folder; its path.
inline std::filesystem::path largeLocalFolder()
{
    namespace fs = std::filesystem;
    const char* temporary = std::getenv("TMPDIR");
    const fs::path root = fs::path(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") /
                          ("quillmark-bench-folder-" + std::to_string(itemCount));
    const auto complete = root / ".complete";
    if (fs::exists(complete)) {
        return root;
    }
    fs::remove_all(root);
    fs::create_directories(root);
    std::mt19937 random(7);
    const char* stems[] = {"invoice", "Photo", "report", "backup", "Track", "notes", "IMG_", "draft"};
    const char* extensions[] = {".pdf", ".jpg", ".txt", ".tar.gz", ".mp3", ".md", ".png", ".docx"};
    std::size_t made = 0;
    for (std::size_t i = 0; i < itemCount; ++i) {
        // Numbered by i, so that every name is new and the folder holds exactly itemCount entries.
        auto name = std::string(stems[random() % 8]) + std::to_string((i * 7919) % 1'000'003);
        if (i % 20 == 0) {
            made += fs::create_directory(root / name) ? 1 : 0;
            continue;
        }
        name += extensions[random() % 8];
        const int fd = ::open((root / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string content(random() % 64, 'x');
            [[maybe_unused]] const auto written = ::write(fd, content.data(), content.size());
            ::close(fd);
            ++made;
        }
    }
    std::ofstream(complete) << made << "\n";
    return root;
}

} // namespace quillmark::bench
