/*
 * Turns a size over the bound into a thrown error whose text gives the object's name and both
 * sizes.
 */
#include "storage/memory_bound.hpp"

#include "storage/byte_count_formatter.hpp"

namespace quillmark {

StorageClientError MemoryBound::refusal(std::int64_t size) const
{
    return StorageClientError::unsupportedOperation("\u201C" + name + "\u201D (" + ByteCountFormatter::fileStyle(size) +
                                                    ") is larger than the memory available for a transfer (" +
                                                    ByteCountFormatter::fileStyle(maxBytes) +
                                                    "); Quillmark copies a file whole in memory.");
}

// A size equal to the bound fits: with maxBytes 100, check(100) returns and check(101) throws.
void MemoryBound::check(std::int64_t size) const
{
    if (!admits(size)) {
        throw refusal(size);
    }
}

} // namespace quillmark
