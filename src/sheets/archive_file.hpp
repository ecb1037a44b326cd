#pragma once

#include <filesystem>

#include "storage/byte_buffer.hpp"

namespace quillmark {

// The encrypted archive on disk. Both operations throw FileOperationError
// naming the file, so the sheet shows "Could not read “x”: …" or
// "Could not write “x”: …".
class ArchiveFile {
public:
    // The whole file.
    static ByteBuffer read(const std::filesystem::path& file);
    // Replaces the file atomically with one only its owner may read and
    // write, as tools that write credential files do; a failed write leaves
    // whatever was there.
    static void writeOwnerOnly(const std::filesystem::path& file, const ByteBuffer& bytes);
};

} // namespace quillmark
