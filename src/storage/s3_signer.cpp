/*
 * Produces AWS Signature Version 4 signatures with OpenSSL, for request headers or for a presigned
 * query. Both ways run one chain: a canonical request is hashed into a string to sign, which is
 * then authenticated under a key derived from the secret, day, region and service. The header way
 * first gathers the headers to sign and returns the intermediate texts; the presigned way signs
 * just the host and carries the rest in the query. Signing leaves the signer unchanged, and an
 * OpenSSL failure surfaces as std::runtime_error.
 */
#include "storage/s3_signer.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "storage/ascii_text.hpp"
#include "storage/date.hpp"

namespace quillmark {

namespace {

// Goes into the Authorization header, the presigned query and the string to sign, which must all
// name the same algorithm.
constexpr std::string_view algorithm = "AWS4-HMAC-SHA256";

struct MacDeleter {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextDeleter {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// Key material that is wiped when it goes out of scope.
struct SecretBytes {
    std::vector<unsigned char> bytes;

    SecretBytes() = default;
    // The two texts one after the other, without a copy left behind.
    SecretBytes(std::string_view head, std::string_view tail)
    {
        // Reserving the full size keeps the inserts from reallocating, which would free a buffer
        // holding part of the secret without wiping it.
        bytes.reserve(head.size() + tail.size());
        bytes.insert(bytes.end(), head.begin(), head.end());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    // A moved-from vector is empty, so the old owner's destructor has nothing to wipe and the
    // bytes live on in the new one.
    SecretBytes(SecretBytes&&) = default;
    SecretBytes& operator=(SecretBytes&& other)
    {
        // The old key must be wiped before the assignment gives up its buffer; signature() comes
        // through here each time one derived key replaces another.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        bytes = std::move(other.bytes);
        return *this;
    }
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string hex(std::span<const unsigned char> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        // High half first, so 0x0A becomes "0a"; Signature Version 4 requires lower-case hex.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

EVP_MAC* hmacAlgorithm()
{
    // Fetched once; a fetched algorithm may be shared by every thread.
    static const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    // A failed fetch is kept as null too, so later calls also throw here without trying again.
    if (!mac) {
        throw std::runtime_error("HMAC is not available from OpenSSL");
    }
    return mac.get();
}

SecretBytes hmacSHA256(std::span<const unsigned char> key, std::string_view data)
{
    const std::unique_ptr<EVP_MAC_CTX, MacContextDeleter> context(EVP_MAC_CTX_new(hmacAlgorithm()));
    // The OpenSSL parameter takes a non-const char*, hence a local array; the size 0 passed with
    // it makes OpenSSL measure the string itself.
    char digestName[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                     OSSL_PARAM_construct_end()};
    SecretBytes code;
    // Room for the largest digest OpenSSL has; the final step reports the length really used, 32
    // bytes for SHA-256.
    code.bytes.resize(EVP_MAX_MD_SIZE);
    std::size_t length = 0;
    if (!context || EVP_MAC_init(context.get(), key.data(), key.size(), parameters) != 1 ||
        EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
        EVP_MAC_final(context.get(), code.bytes.data(), &length, code.bytes.size()) != 1) {
        throw std::runtime_error("HMAC-SHA256 failed in OpenSSL");
    }
    // The destructor wipes size() bytes only, so the unused tail has to be cleared before resize()
    // puts it out of reach.
    OPENSSL_cleanse(code.bytes.data() + length, code.bytes.size() - length);
    code.bytes.resize(length);
    return code;
}

std::string asciiUpperCased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return result;
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t';
}

// The wider set, for the two ends of a value; collapseWhitespace() folds only spaces and tabs in
// between.
bool isTrimmed(char c)
{
    return isSeparator(c) || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

// The region's default is settled here once, so the credential scope and the key derivation use
// the same word; the signature would not match if they differed.
S3Signer::S3Signer(std::string accessKeyID, std::string secretAccessKey, std::string region, std::string service,
                   std::optional<std::string> sessionToken)
    : m_accessKeyID(std::move(accessKeyID)), m_secretAccessKey(std::move(secretAccessKey)),
      m_region(region.empty() ? "auto" : std::move(region)), m_service(std::move(service)),
      m_sessionToken(std::move(sessionToken))
{
}

S3Signer::SignedComponents S3Signer::sign(std::string_view method, const Url& url, const Headers& headers,
                                          std::span<const std::uint8_t> payload, Clock::time_point date) const
{
    SignedComponents result;
    result.amzDate = amzDateString(date);
    const auto dateStamp = dateStampString(date);
    const auto signedHeaders = signedHeaderMap(url, headers, result.amzDate, sha256Hex(payload));
    // Read back from the map because a caller's own x-amz-content-sha256, such as
    // "UNSIGNED-PAYLOAD", takes precedence over the computed hash. The entry is present either
    // way, so at() does not throw.
    result.payloadHash = signedHeaders.at("x-amz-content-sha256");
    result.signedHeaders = signedHeaderNames(signedHeaders);
    result.canonicalRequest =
        canonicalRequest(method, canonicalURI(url), canonicalQueryString(url), signedHeaders, result.payloadHash);
    const auto scope = credentialScope(dateStamp);
    result.stringToSign = stringToSign(result.amzDate, scope, result.canonicalRequest);
    result.signature = signature(dateStamp, result.stringToSign);
    result.authorizationHeader = std::string(algorithm) + " Credential=" + m_accessKeyID + "/" + scope +
                                 ", SignedHeaders=" + result.signedHeaders + ", Signature=" + result.signature;
    return result;
}

SignedRequest S3Signer::signedRequest(std::string_view method, const Url& url, const Headers& headers,
                                      std::span<const std::uint8_t> payload, Clock::time_point date) const
{
    const auto components = sign(method, url, headers, payload, date);
    SignedRequest request{asciiUpperCased(method), url, {}};
    // Erasing first also replaces the spelling of the name: plain assignment would change the
    // value but keep a caller's "authorization" as the key.
    const auto set = [&request](const std::string& name, const std::string& value) {
        request.headers.erase(name);
        request.headers.emplace(name, value);
    };
    for (const auto& [name, value] : headers) {
        set(name, value);
    }
    set("Host", hostHeader(url));
    set("x-amz-date", components.amzDate);
    set("x-amz-content-sha256", components.payloadHash);
    set("Authorization", components.authorizationHeader);
    if (hasSessionToken()) {
        set("x-amz-security-token", *m_sessionToken);
    }
    return request;
}

std::optional<Url> S3Signer::presignedURL(std::string_view method, const Url& url, std::int64_t expiresIn,
                                          Clock::time_point date) const
{
    const auto amzDate = amzDateString(date);
    const auto dateStamp = dateStampString(date);
    const auto scope = credentialScope(dateStamp);
    const auto query = canonicalQuery(presignQueryPairs(url, amzDate, scope, expiresIn));
    // The link's user supplies the body later, so the fixed word stands in for its hash. The
    // single host header matches the "host" given as X-Amz-SignedHeaders.
    const auto request =
        canonicalRequest(method, canonicalURI(url), query, {{"host", hostHeader(url)}}, unsignedPayload);
    const auto signatureText = signature(dateStamp, stringToSign(amzDate, scope, request));

    // The signature goes last, outside the sorted order; every other part of
    // the URL stays as given.
    auto parts = url.components();
    // The query is reused exactly as it was signed, and already contains the URL's own items.
    parts.percentEncodedQuery = query + "&X-Amz-Signature=" + signatureText;
    return Url::fromComponents(std::move(parts));
}

std::string S3Signer::awsURIEncode(std::string_view text, bool encodeSlash)
{
    return Url::percentEncode(text, encodeSlash);
}

std::string S3Signer::amzDateString(Clock::time_point date)
{
    // "2013-05-24T00:00:00Z" in its basic form, "20130524T000000Z".
    auto text = Date::fromTimePoint(date).iso8601String();
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
}

std::string S3Signer::dateStampString(Clock::time_point date)
{
    // "20130524T000000Z" gives "20130524"; cutting the day from the full text keeps the two in
    // step.
    return amzDateString(date).substr(0, 8);
}

std::string S3Signer::sha256Hex(std::span<const std::uint8_t> bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed in OpenSSL");
    }
    return hex(std::span(digest.data(), length));
}

std::string S3Signer::sha256Hex(std::string_view text)
{
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string S3Signer::hostHeader(const Url& url)
{
    // The dereference below relies on isDefaultPort() also being true for a URL without a port.
    if (url.isDefaultPort()) {
        return url.host();
    }
    return url.host() + ":" + std::to_string(*url.port());
}

std::string S3Signer::canonicalURI(const Url& url)
{
    const auto path = url.path();
    // S3 signs the path encoded once, where other AWS services expect it encoded twice.
    return path.empty() ? "/" : awsURIEncode(path, false);
}

std::string S3Signer::canonicalQueryString(const Url& url)
{
    std::vector<QueryPair> pairs;
    for (auto& item : url.queryItems()) {
        // An item without a value, as in "?acl", is signed as "acl=", the form the protocol asks
        // for.
        pairs.emplace_back(std::move(item.name), item.value.value_or(""));
    }
    return canonicalQuery(std::move(pairs));
}

S3Signer::Headers S3Signer::signedHeaderMap(const Url& url, const Headers& headers, std::string_view amzDate,
                                            std::string_view payloadHash) const
{
    Headers map;
    for (const auto& [name, value] : headers) {
        // Names that differ only in case merge, the last in the caller map's byte order winning:
        // of "X-A" and "x-a", the value of "x-a" stays. The map's sorting is also the order the
        // canonical request needs.
        map.insert_or_assign(AsciiText::lowerCased(name), collapseWhitespace(value));
    }
    map.try_emplace("host", hostHeader(url));
    // Replaces a caller's date, since the scope and the string to sign are built from this one.
    map.insert_or_assign("x-amz-date", std::string(amzDate));
    map.try_emplace("x-amz-content-sha256", std::string(payloadHash));
    if (hasSessionToken()) {
        map.insert_or_assign("x-amz-security-token", *m_sessionToken);
    }
    return map;
}

std::vector<S3Signer::QueryPair> S3Signer::presignQueryPairs(const Url& url, std::string_view amzDate,
                                                             std::string_view scope, std::int64_t expiresIn) const
{
    std::vector<QueryPair> pairs;
    for (auto& item : url.queryItems()) {
        pairs.emplace_back(std::move(item.name), item.value.value_or(""));
    }
    pairs.emplace_back("X-Amz-Algorithm", algorithm);
    pairs.emplace_back("X-Amz-Credential", m_accessKeyID + "/" + std::string(scope));
    pairs.emplace_back("X-Amz-Date", amzDate);
    pairs.emplace_back("X-Amz-Expires", std::to_string(clampedExpiry(expiresIn)));
    pairs.emplace_back("X-Amz-SignedHeaders", "host");
    // Added before signing, so the signature covers the token; an empty token counts as none.
    if (hasSessionToken()) {
        pairs.emplace_back("X-Amz-Security-Token", *m_sessionToken);
    }
    return pairs;
}

std::string S3Signer::canonicalQuery(std::vector<QueryPair> pairs)
{
    // Encoding comes before sorting because the protocol orders the encoded forms: "[" sorts after
    // "A", but its encoded form "%5B" sorts before it.
    for (auto& [name, value] : pairs) {
        name = awsURIEncode(name, true);
        value = awsURIEncode(value, true);
    }
    // Plain byte order: std::string compares as unsigned char.
    std::stable_sort(pairs.begin(), pairs.end());
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) {
            query += '&';
        }
        query += name + "=" + value;
    }
    return query;
}

std::string S3Signer::signedHeaderNames(const Headers& signedHeaders)
{
    std::string names;
    for (const auto& entry : signedHeaders) {
        if (!names.empty()) {
            names += ';';
        }
        names += entry.first;
    }
    return names;
}

std::string S3Signer::canonicalRequest(std::string_view method, std::string_view canonicalURI,
                                       std::string_view canonicalQuery, const Headers& signedHeaders,
                                       std::string_view payloadHash)
{
    std::string headerLines;
    for (const auto& [name, value] : signedHeaders) {
        // Each line ends in its own newline and the loop below adds another before the names,
        // which makes the required blank line after the headers. An empty query likewise keeps its
        // empty line.
        headerLines += name + ":" + value + "\n";
    }
    const auto names = signedHeaderNames(signedHeaders);
    std::string request = asciiUpperCased(method);
    for (const std::string_view part :
         {canonicalURI, canonicalQuery, std::string_view(headerLines), std::string_view(names), payloadHash}) {
        request += '\n';
        request += part;
    }
    return request;
}

std::string S3Signer::credentialScope(std::string_view dateStamp) const
{
    // For example "20130524/us-east-1/s3/aws4_request". signature() feeds the same four parts, in
    // this order, into the key, so the two must change together.
    return std::string(dateStamp) + "/" + m_region + "/" + m_service + "/aws4_request";
}

std::string S3Signer::stringToSign(std::string_view amzDate, std::string_view scope, std::string_view canonicalRequest)
{
    return std::string(algorithm) + "\n" + std::string(amzDate) + "\n" + std::string(scope) + "\n" +
           sha256Hex(canonicalRequest);
}

std::string S3Signer::signature(std::string_view dateStamp, std::string_view stringToSign) const
{
    // Each HMAC result becomes the key of the next, starting from "AWS4" plus the secret, which
    // ties the final key to one day, region and service.
    const SecretBytes seed("AWS4", m_secretAccessKey);
    SecretBytes key = hmacSHA256(seed.bytes, dateStamp);
    key = hmacSHA256(key.bytes, m_region);
    key = hmacSHA256(key.bytes, m_service);
    key = hmacSHA256(key.bytes, "aws4_request");
    return hex(hmacSHA256(key.bytes, stringToSign).bytes);
}

// A run of spaces and tabs is only remembered, and written as one space when another character
// follows: "a", space, tab, "b" becomes "a b". A value of nothing but whitespace comes out empty.
std::string S3Signer::collapseWhitespace(std::string_view value)
{
    while (!value.empty() && isTrimmed(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && isTrimmed(value.back())) {
        value.remove_suffix(1);
    }
    std::string result;
    bool pendingSpace = false;
    for (const char c : value) {
        if (isSeparator(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !result.empty()) {
            result += ' ';
        }
        pendingSpace = false;
        result += c;
    }
    return result;
}

std::int64_t S3Signer::clampedExpiry(std::int64_t expiresIn)
{
    // Out-of-range input moves to the nearest limit instead of failing: 0 becomes 1 and 700000
    // becomes 604800.
    return std::clamp<std::int64_t>(expiresIn, 1, maximumExpiry);
}

} // namespace quillmark
