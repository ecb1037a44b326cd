#pragma once

#include <string>
#include <string_view>

#include "storage/entry_name.hpp"
#include "storage/storage_client_error.hpp"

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

// folderJoin for a name from a listing, where a copy is about to write: a
// name that is no single path component fails instead of leading the copy
// out of the folder.
inline std::string entryPathIn(std::string_view folder, std::string_view name)
{
    if (!isEntryName(name)) {
        throw StorageClientError::unsupportedOperation("\u201C" + std::string(name) +
                                                       "\u201D is not the name of a file in a folder.");
    }
    return folderJoin(folder, name);
}

} // namespace quillmark
