#pragma once

#include <cstdint>
#include <optional>

namespace quillmark {

// The process's limit of open files. Desktop sessions often start programs
// with a soft limit of 1,024 under a far higher hard one; every transfer and
// every worker thread holds descriptors, so the application asks for the
// hard limit at start, as file managers do.
struct OpenFileLimit {
    // Raises the soft limit to the hard one; gives the soft limit now in
    // force, or nothing when it cannot be read.
    static std::optional<std::uint64_t> raiseToHardLimit();
};

} // namespace quillmark
