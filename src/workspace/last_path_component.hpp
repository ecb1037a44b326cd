#pragma once

#include <filesystem>
#include <string>

namespace quillmark {

// The last path component, as a file URL names it: "/a/b/" gives "b", and
// "/" stays "/".
std::string lastPathComponent(const std::filesystem::path& path);

} // namespace quillmark
