/*
 * Passes directory and file operations to a DemoSandboxStore under one profile key, and builds
 * presigned links itself without asking the store. Each operation checks the stop token once
 * before it starts; the store does not receive the token. The store is held by reference and must
 * outlive the client.
 */
#include "storage/demo_sandbox_client.hpp"

#include <utility>

#include "storage/operation_cancelled.hpp"
#include "storage/s3_signer.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

// m_profileKey reads the member m_bookmark, because the parameter has been moved from by then.
// This relies on m_bookmark being declared before m_profileKey.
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

// The content type is ignored; the store is given only the path and the bytes.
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

std::string DemoSandboxClient::generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                                    std::stop_token stop) const
{
    throwIfStopped(stop);
    // An empty access key in the bookmark falls back on the one in the credentials. The secret
    // comes from the credentials in either case.
    const auto& accessKeyID =
        m_bookmark.accessKeyOrUsername.empty() ? m_credentials.accessKeyID : m_bookmark.accessKeyOrUsername;
    const auto region = m_bookmark.region.empty() ? std::string("auto") : m_bookmark.region;
    const S3Signer signer(accessKeyID, m_credentials.secretAccessKey, region, "s3");

    // Drops a single leading slash: "/a/b" becomes "a/b", but "//a" keeps one.
    const auto objectKey = path.starts_with('/') ? path.substr(1) : path;
    // Slashes at both ends are cut so that the joins below add exactly one: "/host/" has its first
    // other character at 1 and its last at 4, so substr(1, 4) gives "host". An endpoint of slashes
    // only gives an empty text.
    const auto first = m_bookmark.endpoint.find_first_not_of('/');
    auto link = first == std::string::npos
                    ? std::string()
                    : m_bookmark.endpoint.substr(first, m_bookmark.endpoint.find_last_not_of('/') - first + 1);
    // Bucket and key are escaped before they join the link, so a "?" or "#"
    // in a key stays part of the path. The bucket always goes into the path.
    if (!m_bookmark.bucket.empty()) {
        link += "/" + S3Signer::awsURIEncode(m_bookmark.bucket, true);
    }
    // The slash is added even for an empty key, so the link then ends in "/".
    link += "/" + S3Signer::awsURIEncode(objectKey, false);

    // Both failures below report the path the caller passed, not the link built from it.
    const auto url = Url::parse(link);
    if (!url) {
        throw StorageClientError::invalidURL(path);
    }
    // The link is signed for GET, with the current time as its signing time.
    const auto presigned = signer.presignedURL("GET", *url, expiresIn, S3Signer::Clock::now());
    if (!presigned) {
        throw StorageClientError::invalidURL(path);
    }
    return presigned->string();
}

} // namespace quillmark
