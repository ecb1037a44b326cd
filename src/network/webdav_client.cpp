/*
 * Carries out file operations on a WebDAV server for one bookmark. An operation resolves the
 * caller's path below the endpoint's folder, sends the request and checks the status before it
 * uses the body. Sending adds the credentials, follows redirects and returns the final URL with
 * the response, because a listing must be read against the folder that really answered. Listed
 * paths are cut back to start at the base folder, so they fit the other operations, and a final
 * "/" marks a folder throughout.
 */
#include "network/webdav_client.hpp"

#include <algorithm>
#include <utility>

#include "network/http_error_message.hpp"
#include "network/http_transport.hpp"
#include "network/same_origin_redirect.hpp"
#include "network/webdav_xml_parser.hpp"
#include "storage/base64.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/unicode_text.hpp"

namespace quillmark {

namespace {

// Folds ASCII letters only. The size check comes first because std::equal reads as many characters
// of the text as the prefix has.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

// The status codes each request accepts.
bool isListed(long code)
{
    // 207 is Multi-Status, the usual answer to PROPFIND.
    return code == 200 || code == 207;
}
bool isSuccess(long code)
{
    return code >= 200 && code <= 299;
}
bool isCreated(long code)
{
    return code == 200 || code == 201 || code == 204;
}
bool isDeleted(long code)
{
    // 202 means the server has accepted the deletion but may not have finished it. 207 is left
    // out: for DELETE it reports members that could not be removed.
    return code == 200 || code == 202 || code == 204;
}

// Returns normally only for an accepted status, so callers may use the body right after it. A
// redirect that send did not follow ends here as an HTTP error, since no list above holds a 3xx
// code.
void validateHTTP(const HttpResponse& response, bool (*isAccepted)(long))
{
    if (response.statusCode < 100 || response.statusCode > 999) {
        throw StorageClientError::invalidResponse();
    }
    if (!isAccepted(response.statusCode)) {
        // The server's words without their markup; a plain body's first
        // bytes as text, or nothing when they are not all UTF-8 (also when
        // the limit cuts a character).
        if (auto message = HttpErrorMessage::fromMarkup(response)) {
            throw StorageClientError::httpError(response.statusCode, std::move(*message));
        }
        auto message = response.bodyPrefix(HttpErrorMessage::maxBytes);
        // The prefix must be as long as the bytes available up to the limit: a 10-byte body has to
        // give 10 bytes, or the message is dropped.
        if (message.size() != std::min(HttpErrorMessage::maxBytes, response.body.size())) {
            message.clear();
        }
        throw StorageClientError::httpError(response.statusCode, std::move(message));
    }
}

// The pieces between the "/" of a path, empty ones included.
std::vector<std::string_view> segmentsOf(std::string_view path)
{
    // The pieces are views into the path, so its text must outlive them.
    std::vector<std::string_view> segments;
    // "<=" lets a final "/" yield a last empty piece: "/a/" gives "", "a" and "". With no "/"
    // left, end is the size and start moves one past it, which ends the loop.
    for (std::size_t start = 0; start <= path.size();) {
        const auto end = std::min(path.find('/', start), path.size());
        segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// "." and ".." name no item of their own: the server would resolve them and
// could reach past the base folder.
bool holdsDotSegment(std::string_view path)
{
    // Whole segments are compared, so names such as "..a" or "a..b" pass.
    return std::ranges::any_of(segmentsOf(path), [](auto segment) { return segment == "." || segment == ".."; });
}

// A decoded server path as a server resolves it: "." and ".." applied, empty
// segments dropped, no final "/" ("/" for the root).
std::string resolvedServerPath(std::string_view path)
{
    std::vector<std::string_view> kept;
    for (const auto segment : segmentsOf(path)) {
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is ignored. "/B//Docs/../x/" keeps B,
            // adds and drops Docs, then keeps x, giving "/B/x".
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
    }
    std::string resolved;
    for (const auto segment : kept) {
        resolved += '/';
        resolved += segment;
    }
    return resolved.empty() ? std::string("/") : resolved;
}

HttpRequest makeRequest(std::string method)
{
    // The URL stays unset here; send fills it in for each hop.
    HttpRequest request;
    request.method = std::move(method);
    request.idleTimeout = std::chrono::seconds(60);
    return request;
}

} // namespace

// Checks nothing: an unusable endpoint shows up as an invalidURL error when an operation first
// resolves a path.
WebDAVClient::WebDAVClient(ConnectionBookmark bookmark, std::string password)
    : m_bookmark(std::move(bookmark)), m_password(std::move(password))
{
}

const std::string& WebDAVClient::propfindBody()
{
    // Static because listDirectory puts a span over this text into its request, so the bytes must
    // stay in place while it is sent.
    static const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<d:propfind xmlns:d=\"DAV:\">\n"
                                    "  <d:prop>\n"
                                    "    <d:displayname/>\n"
                                    "    <d:getcontentlength/>\n"
                                    "    <d:getlastmodified/>\n"
                                    "    <d:getetag/>\n"
                                    "    <d:resourcetype/>\n"
                                    "  </d:prop>\n"
                                    "</d:propfind>";
    return body;
}

std::string WebDAVClient::normalisedEndpoint() const
{
    auto endpoint = trimmingWhitespaceAndNewlines(m_bookmark.endpoint);
    // "HTTP://host" names its scheme as well as "http://host" does.
    if (!startsWithIgnoringCase(endpoint, "http://") && !startsWithIgnoringCase(endpoint, "https://")) {
        endpoint.insert(0, "https://");
    }
    while (endpoint.ends_with('/')) {
        endpoint.pop_back();
    }
    return endpoint;
}

std::string WebDAVClient::basePath() const
{
    // An endpoint that does not parse gives the same empty string as one without a folder.
    // listDirectory calls this after resolveURL has accepted the endpoint, so there empty means
    // the server's root.
    const auto endpoint = Url::parse(normalisedEndpoint());
    return endpoint ? trimmingCharacters(endpoint->path(), "/") : std::string();
}

Url WebDAVClient::resolveURL(const std::string& path, bool isDirectory) const
{
    const auto endpointText = normalisedEndpoint();
    const auto endpoint = Url::parse(endpointText);
    if (!endpoint || endpoint->host().empty()) {
        throw StorageClientError::invalidURL(endpointText);
    }
    const auto base = trimmingCharacters(endpoint->path(), "/");
    if (holdsDotSegment(base)) {
        throw StorageClientError::invalidURL(endpointText);
    }
    if (holdsDotSegment(path)) {
        throw StorageClientError::unsupportedOperation("The path " + path +
                                                       " is not allowed: \".\" and \"..\" name no item of their own.");
    }
    // Trimming drops the caller's final "/" too, so isDirectory alone decides whether the URL ends
    // in one.
    const auto relative = trimmingCharacters(path, "/");

    std::string joined = "/";
    joined += base;
    // The separator goes in only between two non-empty parts; otherwise the root of "/dav" would
    // become "/dav/" even for a non-directory.
    if (!base.empty() && !relative.empty()) {
        joined += '/';
    }
    joined += relative;
    if (isDirectory && !joined.ends_with('/')) {
        joined += '/';
    }

    auto parts = endpoint->components();
    parts.percentEncodedPath = Url::percentEncode(joined, false);
    auto url = Url::fromComponents(std::move(parts));
    if (!url) {
        throw StorageClientError::invalidURL(endpointText);
    }
    return *url;
}

void WebDAVClient::applyBasicAuth(HttpRequest& request) const
{
    const auto& user = m_bookmark.accessKeyOrUsername;
    // Only when both are empty does the request go out anonymously; a user without a password
    // still sends "user:".
    if (user.empty() && m_password.empty()) {
        return;
    }
    const auto credentials = user + ":" + m_password;
    request.headers.emplace_back(
        "Authorization", "Basic " + Base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()),
                                                             credentials.size())));
}

WebDAVClient::Exchange WebDAVClient::send(HttpRequest request, Url url, std::stop_token stop) const
{
    // Added once, before the loop, so the header goes along on every hop. Which hosts receive the
    // password therefore depends on the targets SameOriginRedirect::target returns.
    applyBasicAuth(request);
    for (int redirects = 0;; ++redirects) {
        request.url = url.string();
        auto response = HttpTransport::perform(request, stop);
        // At most maximumCount redirects are followed. After that the redirect response itself is
        // returned and the caller's status check refuses it.
        auto next =
            redirects < SameOriginRedirect::maximumCount ? SameOriginRedirect::target(url, response) : std::nullopt;
        if (!next) {
            return {std::move(response), std::move(url)};
        }
        // A 303 sends the client to read the result elsewhere.
        if (response.statusCode == 303 && request.method != "HEAD") {
            // Other redirects repeat the method and body unchanged. Here the body is dropped, and
            // its Content-Type with it.
            request.method = "GET";
            request.body = {};
            std::erase_if(request.headers, [](const auto& header) { return header.first == "Content-Type"; });
        }
        url = std::move(*next);
    }
}

std::vector<StorageItem> WebDAVClient::listDirectory(const std::string& path, std::stop_token stop) const
{
    auto request = makeRequest("PROPFIND");
    // Depth 1 asks for the folder and its direct children, so the folder's own entry has to be
    // filtered out below.
    request.headers = {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}};
    const auto& body = propfindBody();
    request.body = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());

    const auto exchange = send(std::move(request), resolveURL(path, true), stop);
    validateHTTP(exchange.response, isListed);
    // Taken from the final URL, since a redirect may have moved the folder.
    const auto listed = resolvedServerPath(exchange.url.path());
    auto items = WebDAVXMLParser::parsePropfind(exchange.response.body, exchange.url.path());

    // Only what lies below the base folder is this client's, and the server's
    // /B/Docs/ is its /Docs/, so that every listed path can be handed back.
    // Paths are compared as the server resolves them: its own entry may come
    // back as "/B//Docs" or "/B/./Docs/".
    const auto base = basePath();
    const auto inside = base.empty() ? std::string("/") : "/" + base + "/";
    std::vector<StorageItem> result;
    result.reserve(items.size());
    for (auto& item : items) {
        const auto serverPath = resolvedServerPath(item.path());
        // The added "/" makes the prefix test stop at a segment's end: with the base "/B/", "/Bar"
        // becomes "/Bar/" and is skipped.
        const auto asFolder = serverPath == "/" ? serverPath : serverPath + "/";
        if (serverPath == listed || asFolder == inside || !asFolder.starts_with(inside)) {
            continue;
        }
        // Keeps the "/" that ends the base: with "/B/", "/B/Docs" is cut at 2 to "/Docs", and a
        // folder becomes "/Docs/". deletePath needs that final "/" to recognise a folder.
        auto relativePath = serverPath.substr(inside.size() - 1) + (item.isDirectory() ? "/" : "");
        result.emplace_back(std::nullopt, item.name(), std::move(relativePath), item.isDirectory(),
                            item.isParentDirectory(), item.size(), item.modifiedAt(), item.etag(), item.contentType());
    }
    return result;
}

ByteBuffer WebDAVClient::download(const std::string& path, std::stop_token stop) const
{
    auto exchange = send(makeRequest("GET"), resolveURL(path, false), stop);
    validateHTTP(exchange.response, isSuccess);
    return std::move(exchange.response.body);
}

ByteBuffer WebDAVClient::downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const
{
    auto request = makeRequest("GET");
    // The bound is part of the request, so it stays in force when send repeats the request after a
    // redirect.
    request.bodyBound = bound;
    auto exchange = send(std::move(request), resolveURL(path, false), stop);
    validateHTTP(exchange.response, isSuccess);
    return std::move(exchange.response.body);
}

void WebDAVClient::upload(const ByteBuffer& data, const std::string& path,
                          const std::optional<std::string>& contentType, std::stop_token stop) const
{
    auto request = makeRequest("PUT");
    if (contentType && !contentType->empty()) {
        request.headers.emplace_back("Content-Type", *contentType);
    }
    request.body = data;
    // Sent whole, the file is stored: a late stop does not pretend otherwise.
    request.completesOnceSent = true;
    validateHTTP(send(std::move(request), resolveURL(path, false), stop).response, isSuccess);
}

void WebDAVClient::createDirectory(const std::string& path, std::stop_token stop) const
{
    // A folder that already exists is an error, as WebDAV servers answer MKCOL with 405 then.
    validateHTTP(send(makeRequest("MKCOL"), resolveURL(path, true), stop).response, isCreated);
}

void WebDAVClient::deletePath(const std::string& path, std::stop_token stop) const
{
    // Checked before anything is sent: "", "/" and "//" would all resolve to the base folder
    // itself.
    if (trimmingCharacters(path, "/").empty()) {
        throw StorageClientError::unsupportedOperation("The root of a WebDAV connection cannot be deleted.");
    }
    // Read from the path as given, because resolveURL trims the final "/".
    const bool isDirectory = path.ends_with('/');
    validateHTTP(send(makeRequest("DELETE"), resolveURL(path, isDirectory), stop).response, isDeleted);
}

// Throws for any input without contacting the server.
std::string WebDAVClient::generatePresignedURL(const std::string&, std::int64_t, std::stop_token) const
{
    throw StorageClientError::unsupportedOperation(
        "Presigned URLs are supported for S3-compatible protocols (S3/R2/B2/Spaces/MinIO/Wasabi).");
}

} // namespace quillmark
