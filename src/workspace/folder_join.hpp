#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// The path of the entry name inside folder: one "/" between them, whether or
// not the folder path ends with it ("/" and "a.txt" give "/a.txt").
inline std::string folderJoin(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (!path.ends_with('/')) {
        path += '/';
    }
    path += name;
    return path;
}

} // namespace quillmark
