#pragma once

#include <string>
#include <vector>

#include "storage/json_fields.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

// A saved fan-out copy: one source folder into the same folder of several
// target bookmarks, in run order.
struct BatchTransferPreset {
    Uuid id;
    std::string name;
    Uuid sourceBookmarkID;
    std::string sourcePath;
    std::vector<Uuid> targetBookmarkIDs;
    std::string targetPath;
    bool deleteExtraInTarget = false;

    Json toJson() const;
    // Throws RecordDecodingError when the layout is not a preset's.
    static BatchTransferPreset fromJson(const Json& value);

    bool operator==(const BatchTransferPreset&) const = default;
};

} // namespace quillmark
