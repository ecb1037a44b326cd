#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "network/http_request.hpp"
#include "network/http_response.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/s3_signer.hpp"
#include "storage/storage_client.hpp"
#include "storage/url.hpp"

namespace quillmark {

// The backend of the S3-compatible kinds: ListBuckets, ListObjectsV2 with
// delimiter "/", and whole-object GET, PUT and DELETE, each signed with AWS
// Signature Version 4. Folders are key prefixes; an empty folder is a
// zero-byte marker whose key ends in "/". No cache, no retries.
//
// Paths are absolute inside the bucket; an object's key is its path without
// the leading "/". A bookmark without a bucket shows the account's buckets
// at "/", and "/bucket/key" addresses that bucket's objects.
class S3Client final : public StorageClient {
public:
    // Performs one request; HttpTransport::perform unless a caller wraps it.
    using Session = std::function<HttpResponse(const HttpRequest&, std::stop_token)>;

    // Never fails; a malformed endpoint fails each operation instead.
    S3Client(ConnectionBookmark bookmark, const std::string& secretAccessKey, Session session = {});

    const ConnectionBookmark& bookmark() const { return m_bookmark; }
    const S3Signer& signer() const { return m_signer; }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override;
    // Not complete when the last page read still said more entries follow:
    // at the request cap, or when the store gave no new continuation token.
    DirectoryListing listDirectoryWithCompleteness(const std::string& path, std::stop_token stop) const override;
    ByteBuffer download(const std::string& path, std::stop_token stop) const override;
    // Refused when the store announces more than the bound, or sends more
    // than it announced.
    ByteBuffer downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const override;
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override;
    void createDirectory(const std::string& path, std::stop_token stop) const override;
    // Removes exactly one key: a folder path removes only its marker.
    void deletePath(const std::string& path, std::stop_token stop) const override;
    // Sends nothing; the expiry is clamped to 1 s .. seven days.
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override;

    std::vector<StorageItem> listBuckets(std::stop_token stop) const;
    // Every page of the bucket's listing under prefix, at most 50 requests.
    std::vector<StorageItem> listObjectsV2(const std::string& prefix, std::stop_token stop) const;

    // The trimmed endpoint, "https://" in front unless it names http or https,
    // its host in lower case.
    // Throws StorageClientError::invalidURL.
    Url endpointBaseURL() const;
    // The URL of the object with exactly this key (the bucket, for an empty
    // key) below the endpoint's own path, in path or virtual-hosted style (a
    // bucket with dots goes in the path over https); the items are sent in
    // the order given.
    // Throws StorageClientError::invalidURL.
    Url bucketURL(const std::string& objectKey, const std::vector<Url::QueryItem>& queryItems = {}) const;
    // Throws StorageClientError::httpError for a status outside 200 to 299,
    // with at most 512 bytes of the body as its message.
    static void validateHTTP(const HttpResponse& response);
    // "/" gives "", "/photos" and "/photos/" give "photos/".
    static std::string normalizedPrefix(const std::string& path);

private:
    struct Listing {
        std::string bucketKey; // addressed as the key of a bucketless URL, or empty
        std::string prefix;
        std::string pathRoot;
    };

    bool hasBucket() const;
    std::string bucket() const;
    // The key an object operation sends; refuses paths that name a bucket.
    std::string objectKey(const std::string& path) const;
    DirectoryListing listPages(const Listing& listing, std::stop_token stop) const;
    HttpResponse send(const std::string& method, const Url& url, const S3Signer::Headers& headers,
                      std::span<const std::uint8_t> payload, std::stop_token stop,
                      std::optional<MemoryBound> bodyBound = std::nullopt) const;

    const ConnectionBookmark m_bookmark;
    const S3Signer m_signer;
    const Session m_session;
};

} // namespace quillmark
