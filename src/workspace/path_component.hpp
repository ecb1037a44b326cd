#pragma once

#include <string>

namespace quillmark {

// One breadcrumb: the folder's name and the full path it leads to.
struct PathComponent {
    std::string title;
    std::string fullPath;

    bool operator==(const PathComponent&) const = default;
};

} // namespace quillmark
