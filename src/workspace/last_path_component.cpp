/*
 * Takes the final component of a path, stepping back once when a trailing slash leaves it empty.
 */
#include "workspace/last_path_component.hpp"

namespace quillmark {

std::string lastPathComponent(const std::filesystem::path& path)
{
    auto name = path.filename();
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    return name.empty() ? path.string() : name.string();
}

} // namespace quillmark
