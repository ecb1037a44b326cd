#pragma once

#include <string_view>

namespace quillmark {

// Whether a listed name is one path component: joined to a folder it names
// an entry of that folder and nothing above or below it. "..", "x/y" or a
// name holding NUL would lead a copy elsewhere.
inline bool isEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace quillmark
