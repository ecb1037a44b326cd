#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/storage_item.hpp"

namespace quillmark {

// The order a file browser shows names in: case-insensitive, digits compared
// as numbers ("file2" before "file10"), by the rules of the user's locale.
// Safe to use from several threads at once.
class NaturalOrder {
public:
    // Negative, zero or positive as a sorts before, with or after b.
    static int compare(std::string_view a, std::string_view b);
    static bool lessThan(std::string_view a, std::string_view b) { return compare(a, b) < 0; }

    // Folders before files, then names in natural order; items that compare
    // equal keep their order. Each name is collated once.
    static void sortFoldersFirst(std::vector<StorageItem>& items);

    // Each item's place in the natural order of the names alone: a lower rank
    // sorts before, equal names share a rank. Sorting by rank is sorting by
    // name without collating again.
    static std::vector<std::uint32_t> nameRanks(const std::vector<StorageItem>& items);
};

} // namespace quillmark
