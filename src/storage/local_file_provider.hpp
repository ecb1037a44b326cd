#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/storage_client.hpp"

namespace quillmark {

// The backend of a local folder: every path of the connection lies below
// rootURL ("/" is the root folder itself).
//
// A path with a ".." component is refused before anything touches the disk.
// Writes and deletes resolve their folders inside the root only, so a
// symbolic link can never carry them out of it; reads follow links as any
// file browser does. Uploads are atomic: the old file stays whole until the
// new one is complete on disk.
class LocalFileProvider final : public StorageClient {
public:
    explicit LocalFileProvider(std::filesystem::path rootURL);

    const std::filesystem::path& rootURL() const { return m_rootURL; }

    // Hidden entries (names beginning with ".") are skipped.
    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override;
    ByteBuffer download(const std::string& path, std::stop_token stop) const override;
    // Refused when the file is larger than the bound before a byte is read,
    // and when it grows past the bound while it is read.
    ByteBuffer downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const override;
    // Makes the missing parent folders; contentType is ignored.
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override;
    // Makes the missing intermediate folders; an existing folder is no error.
    void createDirectory(const std::string& path, std::stop_token stop) const override;
    // A folder goes with everything in it; the root itself is refused.
    void deletePath(const std::string& path, std::stop_token stop) const override;
    // Always refused: local files have no links.
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override;

private:
    // The path's components below the root: "/", "" and "//" give none.
    static std::vector<std::string> componentsOf(const std::string& path);
    std::filesystem::path resolveURL(const std::vector<std::string>& components) const;

    std::filesystem::path m_rootURL;
};

} // namespace quillmark
