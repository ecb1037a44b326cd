#pragma once

#include <span>

#include "sheets/tool_item.hpp"

namespace quillmark {

// The maker's other applications, fixed when the program is built. Until
// the maker's pages exist, the links are under the maker's reserved
// ".example" domain, like the release feed's.
class MakerTools {
public:
    static std::span<const ToolItem> all();
};

} // namespace quillmark
