#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "network/http_request.hpp"
#include "network/http_response.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/storage_client.hpp"
#include "storage/url.hpp"

namespace quillmark {

// The backend of WebDAV bookmarks: PROPFIND (depth 1), GET, PUT, MKCOL and
// DELETE with Basic authentication, one round trip per operation with the
// whole body in memory. Paths are relative to the endpoint's own path (the
// base path) and begin with "/"; a path ending in "/" names a collection.
//
// Redirects are followed only to the same scheme, host and port, at most
// SameOriginRedirect::maximumCount times; any other redirect is an HTTP error.
class WebDAVClient final : public StorageClient {
public:
    // password is the bookmark's stored secret, empty when there is none.
    WebDAVClient(ConnectionBookmark bookmark, std::string password);

    const ConnectionBookmark& bookmark() const { return m_bookmark; }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override;
    ByteBuffer download(const std::string& path, std::stop_token stop) const override;
    // Refused when the server announces more than the bound, or sends more
    // than it announced.
    ByteBuffer downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const override;
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override;
    void createDirectory(const std::string& path, std::stop_token stop) const override;
    void deletePath(const std::string& path, std::stop_token stop) const override;
    // Always fails: WebDAV servers have no presigned links.
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override;

    // The request URL of a path: the endpoint's scheme, host, port, query and
    // fragment with the base path and the path joined and encoded once.
    // Throws StorageClientError::invalidURL with the normalised endpoint.
    Url resolveURL(const std::string& path, bool isDirectory) const;

    // The body of every listing request, as sent.
    static const std::string& propfindBody();

private:
    struct Exchange {
        HttpResponse response;
        // Where the answer came from, after any redirects.
        Url url;
    };

    // The endpoint trimmed, with "https://" when it names no http(s) scheme,
    // without trailing "/".
    std::string normalisedEndpoint() const;
    // The endpoint's decoded path without "/" at either end; empty for a host.
    std::string basePath() const;
    void applyBasicAuth(HttpRequest& request) const;
    Exchange send(HttpRequest request, Url url, std::stop_token stop) const;

    ConnectionBookmark m_bookmark;
    std::string m_password;
};

} // namespace quillmark
