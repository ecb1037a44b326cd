#pragma once

#include <string>

#include "storage/storage_item.hpp"
#include "workspace/pane_side.hpp"

namespace quillmark {

// A file chosen for a presigned link, with the pane that offered it. Its
// identity tells requests apart: the same file id from the other pane is
// another request.
struct PresignRequest {
    StorageItem item;
    PaneSide side;

    // "left-" or "right-", then the item's id.
    std::string id() const;
};

} // namespace quillmark
