/*
 * Turns a saved connection bookmark into the client object that carries out its storage
 * operations. The bookmark's protocol kind picks the backend, and WebDAV and SFTP are also given
 * the secret looked up in the keychain. The S3-compatible kinds receive a placeholder whose
 * operations throw, so callers still get a client and meet the error at the first operation.
 */
#include "storage/storage_engine.hpp"

#include <filesystem>

#include "network/sftp_client.hpp"
#include "network/webdav_client.hpp"
#include "storage/demo_sandbox_client.hpp"
#include "storage/local_file_provider.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

// Stands in for a kind whose backend this build does not have yet: every
// operation fails plainly, so nothing is reported as done that was not.
class UnavailableClient final : public StorageClient {
public:
    // The message is built once here and reused by each operation that fails.
    explicit UnavailableClient(std::string kindName) : m_message(kindName + " connections are not available yet.") {}

    std::vector<StorageItem> listDirectory(const std::string&, std::stop_token) const override { fail(); }
    ByteBuffer download(const std::string&, std::stop_token) const override { fail(); }
    void upload(const ByteBuffer&, const std::string&, const std::optional<std::string>&,
                std::stop_token) const override
    {
        fail();
    }
    void createDirectory(const std::string&, std::stop_token) const override { fail(); }
    void deletePath(const std::string&, std::stop_token) const override { fail(); }
    std::string generatePresignedURL(const std::string&, std::int64_t, std::stop_token) const override { fail(); }

private:
    // Being noreturn lets the overrides with a result type call this without a return statement of
    // their own.
    [[noreturn]] void fail() const { throw StorageClientError::unsupportedOperation(m_message); }

    std::string m_message;
};

// The factory never fails: a TMPDIR that names no folder falls back to /tmp.
std::filesystem::path temporaryFolder()
{
    // Passing an error code selects the overload that reports a bad folder through it instead of
    // throwing.
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

// The bookmark's id is the keychain key. A missing secret becomes an empty string, so the client
// cannot tell it from a stored empty one.
std::string secretOf(const ConnectionBookmark& bookmark, const KeychainService& keychain)
{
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
        (void)secretOf(bookmark, keychain);
        // Leaves the switch for the placeholder at the end of the function.
        break;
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
    // The raw value opens the error text: an awsS3 bookmark yields "AWS S3 connections are not
    // available yet."
    return std::make_shared<UnavailableClient>(std::string(bookmark.storageProtocol.rawValue()));
}

} // namespace quillmark
