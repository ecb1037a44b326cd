#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage_item.hpp"
#include "workspace/sort_comparator.hpp"

namespace quillmark {

// One folder listing with what sorting and finding it needs, and no more: a
// rank per name in natural order (collated once per listing) and a short
// hash per id. A pane listing is prepared on its worker thread, with the rows
// ordered under the filter and sort the pane had when the listing was asked
// for, so that the GUI thread only swaps it in.
struct PreparedListing {
    std::vector<StorageItem> items;
    // Each name's place in natural order; equal names share a rank.
    std::vector<std::uint32_t> nameRanks;
    // A short hash of each item's id, side by side in memory: finding an id
    // scans these instead of visiting every item's own id on the heap.
    std::vector<std::uint32_t> idHashes;
    // The filter and sort that displayIndices were ordered under.
    std::string filterText;
    std::vector<SortComparator> sortOrder;
    // Indices into items: the filtered rows in sort order.
    std::vector<std::size_t> displayIndices;

    // Safe on any thread.
    static PreparedListing prepare(std::vector<StorageItem> items, std::string filterText,
                                   std::vector<SortComparator> sortOrder);

    // The items whose lower-cased names contain the trimmed, lower-cased
    // filter, in listing order, then ordered by the comparators: folders
    // first under a leading name comparator, ties broken by name.
    std::vector<std::size_t> orderedIndices(const std::string& filter, const std::vector<SortComparator>& order) const;

    // The index into items of the first item with this id, if there is one.
    std::optional<std::size_t> indexOf(const std::string& id) const;
};

} // namespace quillmark
