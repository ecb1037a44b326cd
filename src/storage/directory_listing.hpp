#pragma once

#include <vector>

#include "storage/storage_item.hpp"

namespace quillmark {

// A folder's entries together with whether they are all of them. A backend
// that stops listing at a request cap returns what it has and says so, so
// that nothing is planned from the entries it never saw.
struct DirectoryListing {
    std::vector<StorageItem> items;
    bool isComplete = true;

    bool operator==(const DirectoryListing&) const = default;
};

} // namespace quillmark
