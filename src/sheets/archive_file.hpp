#pragma once

#include <filesystem>

#include "storage/byte_buffer.hpp"

namespace quillmark {

// The encrypted archive on disk. Both operations throw
// std::filesystem::filesystem_error naming the file, so the sheet shows
// "Could not read “x”: …" or "Could not write “x”: …".
class ArchiveFile {
public:
    // The whole file.
    static ByteBuffer read(const std::filesystem::path& file);
    // Replaces the file atomically (QSaveFile: an existing file stays whole
    // until the new content is complete) with a file only its owner may read
    // and write, as tools that write credential files do.
    static void writeOwnerOnly(const std::filesystem::path& file, const ByteBuffer& bytes);
};

} // namespace quillmark
