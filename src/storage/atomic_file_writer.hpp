#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "storage/byte_buffer.hpp"

namespace quillmark {

// Writes whole files so that no failure, stop or crash leaves one half
// written: the bytes go to a hidden temporary file beside the target, are
// synced to disk, and are renamed over it. Whatever was there stays whole
// until then. Errors are FileOperationError naming the shown path.
class AtomicFileWriter {
public:
    enum class Access {
        // 0666 less the umask, as any new file of the user.
        shared,
        // 0600, as tools that write credential files do.
        ownerOnly,
    };

    // Writes name inside the open folder.
    static void write(int folder, const std::string& name, const std::filesystem::path& shown, const ByteBuffer& data,
                      Access access, const std::stop_token& stop);
    // Writes the file at path; its folder must exist.
    static void write(const std::filesystem::path& file, const ByteBuffer& data, Access access,
                      const std::stop_token& stop = {});
};

} // namespace quillmark
