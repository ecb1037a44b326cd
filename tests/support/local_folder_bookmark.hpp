#pragma once

#include <filesystem>
#include <string>

#include "storage/connection_bookmark.hpp"
#include "storage/date.hpp"
#include "storage/uuid.hpp"
#include "support/bookmark_builder.hpp"

namespace quillmark::test {

// A saved connection to a folder on this computer, opened at its root.
inline ConnectionBookmark localFolderBookmark(const std::string& name, const std::filesystem::path& root)
{
    return BookmarkBuilder(StorageProtocol::local).name(name).endpoint(root.string());
}

} // namespace quillmark::test
