#pragma once

#include <string>

#include "storage/connection_bookmark.hpp"
#include "storage/demo_sandbox_data.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/storage_client.hpp"

namespace quillmark {

// The client of one demo bookmark: works on one profile of a store and signs
// demo links with the demo credentials.
class DemoSandboxClient final : public StorageClient {
public:
    DemoSandboxClient(ConnectionBookmark bookmark, DemoSandboxStore& store,
                      DemoSandboxData::SigningCredentials credentials = DemoSandboxData::defaultSigningCredentials());

    const ConnectionBookmark& bookmark() const { return m_bookmark; }
    // The bookmark's sandboxProfileKey, or the R2 profile when it has none.
    const std::string& profileKey() const { return m_profileKey; }
    DemoSandboxStore& store() const { return m_store; }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override;
    ByteBuffer download(const std::string& path, std::stop_token stop) const override;
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override;
    void createDirectory(const std::string& path, std::stop_token stop) const override;
    void deletePath(const std::string& path, std::stop_token stop) const override;
    // Signed for the endpoint, bucket and key whether or not the object exists.
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override;

private:
    ConnectionBookmark m_bookmark;
    std::string m_profileKey;
    DemoSandboxStore& m_store;
    DemoSandboxData::SigningCredentials m_credentials;
};

} // namespace quillmark
