#include "network/s3_client.hpp"

#include <chrono>

#include "network/http_error_message.hpp"
#include "network/http_transport.hpp"
#include "network/s3_xml_parser.hpp"
#include "storage/ascii_text.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::string_view directoryContentType = "application/x-directory";
// A listing stops after this many requests even if the store offers more.
constexpr int maximumListingRequests = 50;

// Only such a name can go in front of a host without changing which host,
// or which bucket, is meant: lower-case labels of letters, digits and inner
// hyphens, separated by single dots.
bool isDNSLabelSequence(std::string_view name)
{
    if (name.empty() || name.size() > 253) {
        return false;
    }
    std::size_t labelStart = 0;
    while (labelStart <= name.size()) {
        const auto dot = name.find('.', labelStart);
        const auto label =
            name.substr(labelStart, dot == std::string_view::npos ? std::string_view::npos : dot - labelStart);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        labelStart = dot + 1;
    }
    return false;
}

std::string withoutLeadingSlash(const std::string& path)
{
    return path.starts_with('/') ? path.substr(1) : path;
}

// The path as sent: awsURIEncode keeps "/", and a "/" right after another
// goes as "%2F", because some stores' routers do not match empty segments.
// The store decodes it back, and the signature covers the decoded path.
std::string encodedPath(std::string_view path)
{
    const auto encoded = S3Signer::awsURIEncode(path, false);
    std::string wire;
    wire.reserve(encoded.size());
    for (const char c : encoded) {
        if (c == '/' && wire.ends_with('/')) {
            wire += "%2F";
        } else {
            wire += c;
        }
    }
    return wire;
}

// Where the store's own paths begin: "/" for an endpoint that names only a
// host, "/s3/" for a gateway that serves S3 below https://gw.example.com/s3.
std::string servicePath(const Url& endpoint)
{
    const auto prefix = trimmingCharacters(endpoint.path(), "/");
    return prefix.empty() ? std::string("/") : "/" + prefix + "/";
}

std::string encodedQuery(const std::vector<Url::QueryItem>& items)
{
    std::string query;
    for (const auto& item : items) {
        if (!query.empty()) {
            query += '&';
        }
        query += S3Signer::awsURIEncode(item.name, true);
        query += '=';
        query += S3Signer::awsURIEncode(item.value.value_or(""), true);
    }
    return query;
}

std::string regionFor(const ConnectionBookmark& bookmark)
{
    if (!bookmark.region.empty()) {
        return bookmark.region;
    }
    const auto fallback = bookmark.storageProtocol.defaultRegion();
    return fallback.empty() ? std::string("auto") : std::string(fallback);
}

} // namespace

S3Client::S3Client(ConnectionBookmark bookmark, const std::string& secretAccessKey, Session session)
    : m_bookmark(std::move(bookmark)),
      m_signer(m_bookmark.accessKeyOrUsername, secretAccessKey, regionFor(m_bookmark), "s3"),
      m_session(session ? std::move(session) : Session(&HttpTransport::perform))
{
}

std::vector<StorageItem> S3Client::listDirectory(const std::string& path, std::stop_token stop) const
{
    return listDirectoryWithCompleteness(path, std::move(stop)).items;
}

DirectoryListing S3Client::listDirectoryWithCompleteness(const std::string& path, std::stop_token stop) const
{
    if (hasBucket()) {
        return listPages({"", normalizedPrefix(path), "/"}, stop);
    }
    // Without a bucket in the bookmark, the first path segment names one.
    const auto rest = withoutLeadingSlash(path);
    if (rest.empty()) {
        return DirectoryListing{listBuckets(stop), true};
    }
    const auto slash = rest.find('/');
    const auto bucketName = rest.substr(0, slash);
    if (bucketName.empty()) {
        throw StorageClientError::unsupportedOperation(path + " names no bucket.");
    }
    const auto below = slash == std::string::npos ? std::string() : rest.substr(slash);
    return listPages({bucketName, normalizedPrefix(below), "/" + bucketName + "/"}, stop);
}

ByteBuffer S3Client::download(const std::string& path, std::stop_token stop) const
{
    return send("GET", bucketURL(objectKey(path)), {}, {}, stop).body;
}

ByteBuffer S3Client::downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const
{
    return send("GET", bucketURL(objectKey(path)), {}, {}, stop, bound).body;
}

void S3Client::upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                      std::stop_token stop) const
{
    S3Signer::Headers headers;
    if (contentType && !contentType->empty()) {
        headers.emplace("Content-Type", *contentType);
    }
    send("PUT", bucketURL(objectKey(path)), headers, data, stop);
}

void S3Client::createDirectory(const std::string& path, std::stop_token stop) const
{
    auto key = objectKey(path);
    if (!key.ends_with('/')) {
        key += '/';
    }
    send("PUT", bucketURL(key), {{"Content-Type", std::string(directoryContentType)}}, {}, stop);
}

void S3Client::deletePath(const std::string& path, std::stop_token stop) const
{
    send("DELETE", bucketURL(objectKey(path)), {}, {}, stop);
}

std::string S3Client::generatePresignedURL(const std::string& path, std::int64_t expiresIn, std::stop_token) const
{
    const auto url = bucketURL(objectKey(path));
    const auto presigned = m_signer.presignedURL("GET", url, expiresIn, S3Signer::Clock::now());
    if (!presigned) {
        throw StorageClientError::invalidURL(url.string());
    }
    return presigned->string();
}

std::vector<StorageItem> S3Client::listBuckets(std::stop_token stop) const
{
    const auto base = endpointBaseURL();
    auto components = base.components();
    components.percentEncodedPath = encodedPath(servicePath(base));
    components.fragment.reset();
    const auto url = Url::fromComponents(std::move(components));
    if (!url) {
        throw StorageClientError::invalidURL(base.string());
    }
    const auto response = send("GET", *url, {}, {}, stop);
    return S3XMLParser::parseListBuckets(response.body);
}

DirectoryListing S3Client::listPages(const Listing& listing, std::stop_token stop) const
{
    std::vector<StorageItem> items;
    std::optional<std::string> previousToken;
    for (int request = 1;; ++request) {
        std::vector<Url::QueryItem> query{{"list-type", "2"}, {"delimiter", "/"}};
        if (!listing.prefix.empty()) {
            query.push_back({"prefix", listing.prefix});
        }
        if (previousToken) {
            query.push_back({"continuation-token", *previousToken});
        }
        const auto response = send("GET", bucketURL(listing.bucketKey, query), {}, {}, stop);
        auto page = S3XMLParser::parseListObjectsV2Page(response.body, listing.prefix, listing.pathRoot);
        if (items.empty()) {
            items = std::move(page.items);
        } else {
            items.insert(items.end(), std::make_move_iterator(page.items.begin()),
                         std::make_move_iterator(page.items.end()));
        }
        const auto& token = page.nextContinuationToken;
        if (!page.isTruncated || !token || token->empty() || token == previousToken ||
            request == maximumListingRequests) {
            return DirectoryListing{std::move(items), !page.isTruncated};
        }
        previousToken = token;
    }
}

Url S3Client::endpointBaseURL() const
{
    std::string text(AsciiText::trimmed(m_bookmark.endpoint));
    if (!AsciiText::startsWithIgnoringCase(text, "http://") && !AsciiText::startsWithIgnoringCase(text, "https://")) {
        text = "https://" + text;
    }
    const auto url = Url::parse(text);
    // Credentials in the URL would go out beside the signature; refuse them.
    if (!url || url->host().empty() || url->userInfo()) {
        throw StorageClientError::invalidURL(text);
    }
    // Host names are case-insensitive and browsers ask for them in lower
    // case: the request, its Host header and its signature all use that form.
    auto components = url->components();
    for (auto& c : *components.host) {
        c = AsciiText::lowerCased(c);
    }
    const auto lowerCased = Url::fromComponents(std::move(components));
    if (!lowerCased) {
        throw StorageClientError::invalidURL(text);
    }
    return *lowerCased;
}

Url S3Client::bucketURL(const std::string& objectKey, const std::vector<Url::QueryItem>& queryItems) const
{
    const auto base = endpointBaseURL();
    auto components = base.components();
    const auto bucketName = bucket();
    // The key as it is: one that begins with "/" is another object than the
    // one without.
    const auto& key = objectKey;

    // A bucket with dots in front of the host needs a certificate that no
    // wildcard gives, so over https it goes in the path, as the AWS SDKs do;
    // unless the endpoint's host already names it.
    const auto host = base.host();
    const bool namesBucket = !bucketName.empty() && host.starts_with(bucketName + ".");
    const bool dottedOverTLS =
        base.scheme() == "https" && bucketName.find('.') != std::string::npos && isDNSLabelSequence(bucketName);

    auto path = servicePath(base);
    if (m_bookmark.usePathStyle || bucketName.empty() || (dottedOverTLS && !namesBucket)) {
        path += bucketName;
        if (!bucketName.empty() && !key.empty()) {
            path += '/';
        }
        path += key;
    } else {
        if (!isDNSLabelSequence(bucketName)) {
            throw StorageClientError::invalidURL(base.string() + " cannot carry the bucket \"" + bucketName +
                                                 "\" in its host name; use path-style addressing");
        }
        if (!namesBucket) {
            components.host = bucketName + "." + host;
        }
        path += key;
    }
    components.percentEncodedPath = encodedPath(path);
    if (!queryItems.empty()) {
        components.percentEncodedQuery = encodedQuery(queryItems);
    }
    components.fragment.reset();
    const auto url = Url::fromComponents(std::move(components));
    if (!url) {
        throw StorageClientError::invalidURL(base.string());
    }
    return *url;
}

void S3Client::validateHTTP(const HttpResponse& response)
{
    if (response.statusCode < 100) {
        throw StorageClientError::invalidResponse();
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw StorageClientError::httpError(response.statusCode, HttpErrorMessage::fromMarkup(response).value_or(
                                                                     response.bodyPrefix(HttpErrorMessage::maxBytes)));
    }
}

std::string S3Client::normalizedPrefix(const std::string& path)
{
    // Only the leading "/" that makes a path of a key goes: "a//" is its own
    // folder (the objects below a key holding "//"), not "a/".
    auto prefix = withoutLeadingSlash(path);
    if (!prefix.empty() && !prefix.ends_with('/')) {
        prefix += '/';
    }
    return prefix;
}

bool S3Client::hasBucket() const
{
    return !bucket().empty();
}

std::string S3Client::bucket() const
{
    return std::string(AsciiText::trimmed(m_bookmark.bucket));
}

std::string S3Client::objectKey(const std::string& path) const
{
    const auto key = withoutLeadingSlash(path);
    bool namesObject = !key.empty();
    if (namesObject && !hasBucket()) {
        const auto slash = key.find('/');
        namesObject = slash != std::string::npos && slash > 0 && slash + 1 < key.size();
    }
    if (!namesObject) {
        throw StorageClientError::unsupportedOperation(path + " is a bucket, not an object.");
    }
    return key;
}

HttpResponse S3Client::send(const std::string& method, const Url& url, const S3Signer::Headers& headers,
                            std::span<const std::uint8_t> payload, std::stop_token stop,
                            std::optional<MemoryBound> bodyBound) const
{
    const auto signedRequest = m_signer.signedRequest(method, url, headers, payload, S3Signer::Clock::now());
    HttpRequest request;
    request.method = signedRequest.method;
    request.url = signedRequest.url.string();
    request.headers.assign(signedRequest.headers.begin(), signedRequest.headers.end());
    request.body = payload;
    request.bodyBound = std::move(bodyBound);
    // A PUT that has gone out whole is stored: a late stop does not pretend otherwise.
    request.completesOnceSent = method == "PUT";
    auto response = m_session(request, std::move(stop));
    validateHTTP(response);
    return response;
}

} // namespace quillmark
