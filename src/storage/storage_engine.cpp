#include "storage/storage_engine.hpp"

#include "network/webdav_client.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

// Stands in for a kind whose backend this build does not have yet: every
// operation fails plainly, so nothing is reported as done that was not.
class UnavailableClient final : public StorageClient {
public:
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
    [[noreturn]] void fail() const { throw StorageClientError::unsupportedOperation(m_message); }

    std::string m_message;
};

std::string secretOf(const ConnectionBookmark& bookmark, const KeychainService& keychain)
{
    return keychain.loadSecret(bookmark.id).value_or(std::string());
}

} // namespace

std::shared_ptr<const StorageClient> StorageEngine::makeClient(const ConnectionBookmark& bookmark,
                                                               const KeychainService& keychain,
                                                               DemoSandboxStore& demoStore)
{
    (void)demoStore;
    switch (bookmark.storageProtocol.kind()) {
    case StorageProtocol::cloudflareR2:
    case StorageProtocol::awsS3:
    case StorageProtocol::backblazeB2:
    case StorageProtocol::digitalOceanSpaces:
    case StorageProtocol::minIO:
    case StorageProtocol::wasabi:
        (void)secretOf(bookmark, keychain);
        break;
    case StorageProtocol::webDAV:
        return std::make_shared<WebDAVClient>(bookmark, secretOf(bookmark, keychain));
    case StorageProtocol::sftp:
        (void)secretOf(bookmark, keychain);
        break;
    case StorageProtocol::local:
        break;
    case StorageProtocol::demoSandbox:
        break;
    }
    return std::make_shared<UnavailableClient>(std::string(bookmark.storageProtocol.rawValue()));
}

} // namespace quillmark
