#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quillmark {

// The memory the system can give the application now: the kernel's estimate
// of what new allocations can take without swapping (MemAvailable).
struct SystemMemory {
    static constexpr const char* memInfoPath = "/proc/meminfo";

    // Bytes, or nothing when the estimate cannot be read. Safe from any thread.
    static std::optional<std::int64_t> availableBytes();
    // The MemAvailable line of a meminfo text ("MemAvailable:  11712 kB"), in bytes.
    static std::optional<std::int64_t> parseMemAvailable(std::string_view memInfo);
};

} // namespace quillmark
