#pragma once

#include <filesystem>
#include <string>

#include "storage/connection_bookmark.hpp"
#include "storage/date.hpp"
#include "storage/uuid.hpp"

namespace quillmark::test {

// A saved connection to a folder on this computer, opened at its root.
inline ConnectionBookmark localFolderBookmark(const std::string& name, const std::filesystem::path& root)
{
    ConnectionBookmark bookmark;
    bookmark.id = Uuid::generate();
    bookmark.name = name;
    bookmark.storageProtocol = StorageProtocol::local;
    bookmark.endpoint = root.string();
    bookmark.initialPath = "/";
    bookmark.createdAt = Date::fromTimeIntervalSinceReferenceDate(700000000);
    return bookmark;
}

} // namespace quillmark::test
