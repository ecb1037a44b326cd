/*
 * Picks the client class for a bookmark by switching on its protocol kind and returns it as a
 * shared pointer to a const StorageClient. The helpers fill in what a branch may lack: a folder
 * when a local bookmark has no endpoint, and an empty string when the keychain gives no secret.
 * Nothing is cached here, so two calls for one bookmark build two clients.
 */
#include "network/storage_engine.hpp"

#include <filesystem>
#include <stdexcept>

#include "network/s3_client.hpp"
#include "network/sftp_client.hpp"
#include "network/webdav_client.hpp"
#include "storage/demo_sandbox_client.hpp"
#include "storage/local_file_provider.hpp"

namespace quillmark {

namespace {

// The factory never fails: a TMPDIR that names no folder falls back to /tmp.
std::filesystem::path temporaryFolder()
{
    std::error_code error;
    // The overload taking an error code reports failure through it instead of throwing, which the
    // fallback below relies on.
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

std::string secretOf(const ConnectionBookmark& bookmark, const KeychainService& keychain)
{
    // A secret that is not found becomes an empty string, so the bookmark still gets its client.
    return keychain.loadSecret(bookmark.id).value_or(std::string());
}

} // namespace

std::shared_ptr<const StorageClient> StorageEngine::makeClient(const ConnectionBookmark& bookmark,
                                                               const KeychainService& keychain,
                                                               DemoSandboxStore& demoStore)
{
    switch (bookmark.storageProtocol.kind()) {
    case StorageProtocol::cloudflareR2:
    case StorageProtocol::awsS3:
    case StorageProtocol::backblazeB2:
    case StorageProtocol::digitalOceanSpaces:
    case StorageProtocol::minIO:
    case StorageProtocol::wasabi:
        return std::make_shared<S3Client>(bookmark, secretOf(bookmark, keychain));
    case StorageProtocol::webDAV:
        return std::make_shared<WebDAVClient>(bookmark, secretOf(bookmark, keychain));
    case StorageProtocol::sftp:
        return std::make_shared<SFTPClient>(bookmark, secretOf(bookmark, keychain));
    case StorageProtocol::local:
        // The endpoint is the folder exactly as written, not trimmed.
        return std::make_shared<LocalFileProvider>(
            bookmark.endpoint.empty() ? temporaryFolder() : std::filesystem::path(bookmark.endpoint));
    case StorageProtocol::demoSandbox:
        return std::make_shared<DemoSandboxClient>(bookmark, demoStore);
    }
    // A StorageProtocol holds one of the kinds above and nothing else.
    throw std::invalid_argument("unknown storage kind");
}

} // namespace quillmark
