#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/signed_request.hpp"
#include "storage/url.hpp"

namespace quillmark {

// Signs requests for S3-compatible stores with AWS Signature Version 4, as an
// "Authorization" header or as a presigned query. Every operation is a pure
// function of the signer's fields, its arguments and the time passed in.
class S3Signer {
public:
    using Clock = std::chrono::system_clock;
    // Caller headers by name; the signer lower-cases the names it signs.
    using Headers = std::map<std::string, std::string>;
    // Decoded query name and value.
    using QueryPair = std::pair<std::string, std::string>;

    struct SignedComponents {
        std::string canonicalRequest;
        std::string stringToSign;
        std::string authorizationHeader;
        std::string signature;
        std::string amzDate;
        // Also the value sent as "x-amz-content-sha256".
        std::string payloadHash;
        std::string signedHeaders;

        bool operator==(const SignedComponents&) const = default;
    };

    static constexpr std::string_view unsignedPayload = "UNSIGNED-PAYLOAD";
    static constexpr std::int64_t maximumExpiry = 604800; // seven days

    // An empty region is kept as "auto".
    S3Signer(std::string accessKeyID, std::string secretAccessKey, std::string region, std::string service,
             std::optional<std::string> sessionToken = std::nullopt);

    const std::string& accessKeyID() const { return m_accessKeyID; }
    const std::string& region() const { return m_region; }
    const std::string& service() const { return m_service; }
    const std::optional<std::string>& sessionToken() const { return m_sessionToken; }

    SignedComponents sign(std::string_view method, const Url& url, const Headers& headers,
                          std::span<const std::uint8_t> payload, Clock::time_point date) const;
    // The caller's headers as given, plus the signed "Host", "x-amz-date",
    // "x-amz-content-sha256", "Authorization" (and token), which win over
    // caller headers of the same names.
    SignedRequest signedRequest(std::string_view method, const Url& url, const Headers& headers,
                                std::span<const std::uint8_t> payload, Clock::time_point date) const;
    // The expiry is clamped to 1 s .. seven days. Gives no URL only when the
    // signed one cannot be composed.
    std::optional<Url> presignedURL(std::string_view method, const Url& url, std::int64_t expiresIn,
                                    Clock::time_point date) const;

    // Escapes every byte outside A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex);
    // "/" is kept unless encodeSlash.
    static std::string awsURIEncode(std::string_view text, bool encodeSlash);
    // "yyyyMMdd'T'HHmmss'Z'" and "yyyyMMdd", always in UTC.
    static std::string amzDateString(Clock::time_point date);
    static std::string dateStampString(Clock::time_point date);
    static std::string sha256Hex(std::span<const std::uint8_t> bytes);
    static std::string sha256Hex(std::string_view text);
    // The host, with ":port" unless the port is absent or the scheme's default.
    static std::string hostHeader(const Url& url);
    // The path decoded once and encoded once; "/" when empty.
    static std::string canonicalURI(const Url& url);
    static std::string canonicalQueryString(const Url& url);

    // The steps both forms are made of, open so that each can be checked on
    // its own against published known answers.

    // Caller headers under lower-case names with collapsed values, plus host,
    // x-amz-date, x-amz-content-sha256 (unless given) and the session token.
    Headers signedHeaderMap(const Url& url, const Headers& headers, std::string_view amzDate,
                            std::string_view payloadHash) const;
    // The URL's own items followed by the "X-Amz-" items of a presigned link
    // (without the signature), the expiry clamped.
    std::vector<QueryPair> presignQueryPairs(const Url& url, std::string_view amzDate, std::string_view scope,
                                             std::int64_t expiresIn) const;
    // Names and values encoded (slash too), sorted by name then value, joined.
    static std::string canonicalQuery(std::vector<QueryPair> pairs);
    // The names of a lower-case header map joined by ";".
    static std::string signedHeaderNames(const Headers& signedHeaders);
    static std::string canonicalRequest(std::string_view method, std::string_view canonicalURI,
                                        std::string_view canonicalQuery, const Headers& signedHeaders,
                                        std::string_view payloadHash);
    std::string credentialScope(std::string_view dateStamp) const;
    static std::string stringToSign(std::string_view amzDate, std::string_view scope,
                                    std::string_view canonicalRequest);
    // HMAC-SHA256 of the string to sign under a signing key derived for this
    // date stamp; the key is wiped before returning.
    std::string signature(std::string_view dateStamp, std::string_view stringToSign) const;
    static std::string collapseWhitespace(std::string_view value);
    static std::int64_t clampedExpiry(std::int64_t expiresIn);

    bool operator==(const S3Signer&) const = default;

private:
    bool hasSessionToken() const { return m_sessionToken && !m_sessionToken->empty(); }

    std::string m_accessKeyID;
    std::string m_secretAccessKey;
    std::string m_region;
    std::string m_service;
    std::optional<std::string> m_sessionToken;
};

} // namespace quillmark
