#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "storage/storage_client_error.hpp"

namespace quillmark {

// How many bytes of one object a read may hold in memory. Objects are copied
// whole through memory, so a read that would hold more is refused before it
// starts, or as soon as its body grows past the bound, rather than run the
// machine out of memory.
struct MemoryBound {
    // The object as its row names it, for the refusal text.
    std::string name;
    std::int64_t maxBytes = std::numeric_limits<std::int64_t>::max();

    bool admits(std::int64_t size) const { return size <= maxBytes; }
    // unsupportedOperation naming the object, its size and the bound, both as
    // byte-count texts.
    StorageClientError refusal(std::int64_t size) const;
    // Throws the refusal when size bytes do not fit.
    void check(std::int64_t size) const;
};

} // namespace quillmark
