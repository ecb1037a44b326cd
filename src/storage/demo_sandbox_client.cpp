#include "storage/demo_sandbox_client.hpp"

#include <utility>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
}

} // namespace

DemoSandboxClient::DemoSandboxClient(ConnectionBookmark bookmark, DemoSandboxStore& store,
                                     DemoSandboxData::SigningCredentials credentials)
    : m_bookmark(std::move(bookmark)),
      m_profileKey(m_bookmark.sandboxProfileKey.value_or(std::string(DemoSandboxData::r2ProfileKey))), m_store(store),
      m_credentials(std::move(credentials))
{
}

std::vector<StorageItem> DemoSandboxClient::listDirectory(const std::string& path, std::stop_token stop) const
{
    throwIfStopped(stop);
    return m_store.list(m_profileKey, path);
}

ByteBuffer DemoSandboxClient::download(const std::string& path, std::stop_token stop) const
{
    throwIfStopped(stop);
    return m_store.download(m_profileKey, path);
}

void DemoSandboxClient::upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>&,
                               std::stop_token stop) const
{
    throwIfStopped(stop);
    m_store.upload(m_profileKey, path, data);
}

void DemoSandboxClient::createDirectory(const std::string& path, std::stop_token stop) const
{
    throwIfStopped(stop);
    m_store.createDirectory(m_profileKey, path);
}

void DemoSandboxClient::deletePath(const std::string& path, std::stop_token stop) const
{
    throwIfStopped(stop);
    m_store.deletePath(m_profileKey, path);
}

std::string DemoSandboxClient::generatePresignedURL(const std::string& path, std::int64_t, std::stop_token stop) const
{
    throwIfStopped(stop);
    throw StorageClientError::invalidURL(path);
}

} // namespace quillmark
