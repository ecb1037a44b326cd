#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// An absolute URL kept as its parts, each exactly as written, so that the text
// read is the text written back (only the scheme is lower-cased). Path, query
// and fragment stay percent-encoded; the decoded forms are computed on demand.
// Every Url holds only characters that may appear in a URL: nothing is escaped
// or rewritten behind the caller's back.
class Url {
public:
    struct Components {
        std::string scheme;
        // Percent-encoded, without the "@". Kept only so callers can refuse it.
        std::optional<std::string> userInfo;
        // Absent when the URL has no authority ("//"); an IPv6 literal keeps its brackets.
        std::optional<std::string> host;
        std::optional<std::uint16_t> port;
        std::string percentEncodedPath;
        // Absent without "?", empty for a "?" with nothing after it.
        std::optional<std::string> percentEncodedQuery;
        std::optional<std::string> fragment;

        bool operator==(const Components&) const = default;
    };

    struct QueryItem {
        std::string name;
        // Absent when the item has no "=".
        std::optional<std::string> value;

        bool operator==(const QueryItem&) const = default;
    };

    // Absolute URLs only; anything that is not a valid URL gives no value.
    static std::optional<Url> parse(std::string_view text);
    // The parts are checked as parse checks them; the host is set as a part,
    // never joined into text, so it cannot change the URL's other parts.
    static std::optional<Url> fromComponents(Components components);

    const Components& components() const { return m_components; }
    const std::string& scheme() const { return m_components.scheme; }
    const std::optional<std::string>& userInfo() const { return m_components.userInfo; }
    // The empty string when there is none.
    std::string host() const { return m_components.host.value_or(""); }
    std::optional<std::uint16_t> port() const { return m_components.port; }
    const std::string& percentEncodedPath() const { return m_components.percentEncodedPath; }
    const std::optional<std::string>& percentEncodedQuery() const { return m_components.percentEncodedQuery; }
    const std::optional<std::string>& fragment() const { return m_components.fragment; }

    // The explicit port, else 80 for http and 443 for https.
    std::optional<std::uint16_t> effectivePort() const;
    // True without an explicit port, or when it is the scheme's own (http 80, https 443).
    bool isDefaultPort() const;

    // The path with its escapes decoded (raw bytes, not necessarily UTF-8).
    std::string path() const;
    // The query split at "&" and at each item's first "=", both halves decoded;
    // "+" stays a plus. No query, or an empty one, has no items.
    std::vector<QueryItem> queryItems() const;

    std::string string() const;

    // Escapes every byte outside RFC 3986's unreserved set (A-Z a-z 0-9 - . _ ~)
    // as "%XX" in upper-case hex; "/" is kept unless encodeSlash.
    static std::string percentEncode(std::string_view text, bool encodeSlash);
    // Decodes every "%XX"; any other byte is copied.
    static std::string percentDecode(std::string_view text);

    bool operator==(const Url&) const = default;

private:
    explicit Url(Components components) : m_components(std::move(components)) {}

    Components m_components;
};

} // namespace quillmark
