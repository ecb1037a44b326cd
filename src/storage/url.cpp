/*
 * Takes the text of an absolute URL apart, checks the parts and joins them again. Url::parse cuts
 * the text into Components, with parseAuthority handling what follows "//", and passes them to
 * fromComponents, whose checks must pass before a Url is built. Parts supplied directly go through
 * the same checks, so a rule added there covers both ways in. Other members rely on them:
 * effectivePort compares against a lower-case scheme, and string joins the parts without escaping.
 * percentEncode and percentDecode need no Url and take arbitrary bytes.
 */
#include "storage/url.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "storage/ascii_text.hpp"

namespace quillmark {

namespace {

// Compares ASCII ranges instead of asking the C library, so the locale has no say and bytes above
// 0x7F are refused even where char is signed.
bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c)
{
    // The view leaves out the literal's closing NUL, so a NUL byte in the text is not taken for a
    // delimiter.
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// True when text is made of allowed characters and well-formed "%XX" escapes.
template <typename Allowed> bool isEncodedAs(std::string_view text, Allowed allowed)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must exist before they are read: in "a%4" the "%" is at 1, and 1 + 2
            // reaches the size 3, so the text is refused.
            if (i + 2 >= text.size()) {
                return false;
            }
            if (hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) {
                return false;
            }
            i += 2;
        } else if (!isUnreserved(text[i]) && !isSubDelimiter(text[i]) && !allowed(text[i])) {
            return false;
        }
    }
    return true;
}

bool isValidUserInfo(std::string_view text)
{
    // "@" is not allowed here, so user info such as "a@b" has to carry it as "%40".
    return isEncodedAs(text, [](char c) { return c == ':'; });
}

bool isValidPath(std::string_view text)
{
    return isEncodedAs(text, [](char c) { return c == ':' || c == '@' || c == '/'; });
}

bool isValidQueryOrFragment(std::string_view text)
{
    // "#" is refused in the query as well as the fragment; a raw one in a query would read back as
    // the start of the fragment.
    return isEncodedAs(text, [](char c) { return c == ':' || c == '@' || c == '/' || c == '?'; });
}

bool isValidScheme(std::string_view text)
{
    // Also turns away relative text whose first colon comes late: "/a:b" arrives here as the
    // scheme "/a" and fails on its first character.
    if (text.empty() || !isAlpha(text.front())) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

// Host names are kept to the unreserved characters, so no escape or
// delimiter can sneak into a Host header; IPv6 literals keep their brackets.
bool isValidHost(std::string_view text)
{
    // The size test keeps a lone "[" from matching as both brackets. This checks the characters
    // and asks for a colon, not the full IPv6 grammar.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        const auto inner = text.substr(1, text.size() - 2);
        return inner.find(':') != std::string_view::npos &&
               std::all_of(inner.begin(), inner.end(), [](char c) { return hexValue(c) >= 0 || c == ':' || c == '.'; });
    }
    return std::all_of(text.begin(), text.end(), isUnreserved);
}

// Decimal without leading zeros, so that the port reads back as written.
std::optional<std::uint16_t> parsePort(std::string_view text)
{
    // Five digits at most keep the value within 99999, so the range test below sees the true
    // number. "0" passes, "080" does not.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so "80a" is caught only by
    // comparing end.
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme)
{
    if (scheme == "http") {
        return 80;
    }
    if (scheme == "https") {
        return 443;
    }
    return std::nullopt;
}

// Fills userInfo, host and port from the text between "//" and the path. On false, parts may be
// partly filled and must be dropped, as parse does.
bool parseAuthority(std::string_view authority, Url::Components& parts)
{
    // Splits at the last "@": "a@b@h" gives the user info "a@b", which isValidUserInfo then
    // refuses.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        parts.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::optional<std::string_view> portText;
    // A bracketed host is taken whole first, because its own colons would otherwise be read as the
    // start of a port: "[::1]:80" gives "[::1]" and "80".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return false;
            }
            portText = rest.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        // With the first colon as the split, an unbracketed "::1" leaves ":1" as its port and is
        // refused.
        host = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }
    parts.host = std::string(host);
    if (portText) {
        parts.port = parsePort(*portText);
        if (!parts.port) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    Components parts;
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    parts.scheme = AsciiText::lowerCased(text.substr(0, colon));
    text.remove_prefix(colon + 1);

    if (const auto hash = text.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    if (const auto question = text.find('?'); question != std::string_view::npos) {
        parts.percentEncodedQuery = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const auto slash = text.find('/');
        // Without a slash the position is npos, and substr then takes the whole rest as the
        // authority.
        if (!parseAuthority(text.substr(0, slash), parts)) {
            return std::nullopt;
        }
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    parts.percentEncodedPath = std::string(text);
    return fromComponents(std::move(parts));
}

std::optional<Url> Url::fromComponents(Components parts)
{
    if (!isValidScheme(parts.scheme)) {
        return std::nullopt;
    }
    // Repeated for callers that bring their own parts; defaultPort matches lower-case names only.
    parts.scheme = AsciiText::lowerCased(parts.scheme);
    if (parts.host) {
        if (!isValidHost(*parts.host)) {
            return std::nullopt;
        }
        // An authority that names no host carries nothing else either.
        if (parts.host->empty() && (parts.userInfo || parts.port)) {
            return std::nullopt;
        }
        // Joined to the host without a slash, the path would become part of it: "h" and "x" would
        // read back as the host "hx".
        if (!parts.percentEncodedPath.empty() && !parts.percentEncodedPath.starts_with('/')) {
            return std::nullopt;
        }
    } else {
        if (parts.userInfo || parts.port) {
            return std::nullopt;
        }
        // Would read back as an authority.
        if (parts.percentEncodedPath.starts_with("//")) {
            return std::nullopt;
        }
    }
    if (parts.userInfo && !isValidUserInfo(*parts.userInfo)) {
        return std::nullopt;
    }
    if (!isValidPath(parts.percentEncodedPath)) {
        return std::nullopt;
    }
    if (parts.percentEncodedQuery && !isValidQueryOrFragment(*parts.percentEncodedQuery)) {
        return std::nullopt;
    }
    if (parts.fragment && !isValidQueryOrFragment(*parts.fragment)) {
        return std::nullopt;
    }
    return Url(std::move(parts));
}

std::optional<std::uint16_t> Url::effectivePort() const
{
    return m_components.port ? m_components.port : defaultPort(m_components.scheme);
}

bool Url::isDefaultPort() const
{
    // For a scheme without a known default, an explicit port compares with an absent value, so the
    // answer is false.
    return !m_components.port || m_components.port == defaultPort(m_components.scheme);
}

std::string Url::path() const
{
    return percentDecode(m_components.percentEncodedPath);
}

std::vector<Url::QueryItem> Url::queryItems() const
{
    std::vector<QueryItem> items;
    // Needed because the loop adds an item before it looks for the end, so an empty query would
    // give one item with an empty name.
    if (!m_components.percentEncodedQuery || m_components.percentEncodedQuery->empty()) {
        return items;
    }
    std::string_view rest = *m_components.percentEncodedQuery;
    while (true) {
        const auto amp = rest.find('&');
        const auto piece = rest.substr(0, amp);
        QueryItem item;
        // Splitting comes before decoding, so "a%26b=1" stays one item named "a&b". Empty pieces
        // are kept: "a&&b" gives three items, the middle one with an empty name and no value.
        if (const auto equals = piece.find('='); equals != std::string_view::npos) {
            item.name = percentDecode(piece.substr(0, equals));
            item.value = percentDecode(piece.substr(equals + 1));
        } else {
            item.name = percentDecode(piece);
        }
        items.push_back(std::move(item));
        if (amp == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(amp + 1);
    }
    return items;
}

// Joins the parts in the order parse cuts them. An empty query or fragment still writes its "?" or
// "#", because presence is tested and not length.
std::string Url::string() const
{
    const auto& parts = m_components;
    std::string text = parts.scheme + ":";
    if (parts.host) {
        text += "//";
        if (parts.userInfo) {
            text += *parts.userInfo + "@";
        }
        text += *parts.host;
        if (parts.port) {
            text += ":" + std::to_string(*parts.port);
        }
    }
    text += parts.percentEncodedPath;
    if (parts.percentEncodedQuery) {
        text += "?" + *parts.percentEncodedQuery;
    }
    if (parts.fragment) {
        text += "#" + *parts.fragment;
    }
    return text;
}

std::string Url::percentEncode(std::string_view text, bool encodeSlash)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c) || (c == '/' && !encodeSlash)) {
            result += c;
        } else {
            // Made unsigned before shifting, since a negative char would give a negative index.
            // The byte 0xE9 becomes "%E9".
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += hexDigits[byte >> 4];
            result += hexDigits[byte & 0x0F];
        }
    }
    return result;
}

std::string Url::percentDecode(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or malformed escape falls through and is copied: "%4" and "%zz" stay as
        // they are. Decoded output is not scanned again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace quillmark
