#include "network/webdav_propfind_xml_delegate.hpp"

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <utility>

#include "storage/ascii_text.hpp"
#include "storage/decimal_integer.hpp"
#include "storage/entry_name.hpp"
#include "storage/unicode_text.hpp"
#include "storage/url.hpp"

namespace quillmark {

namespace {

// The element name without any prefix, lower-cased: D:href, href and HREF
// all read "href".
std::string elementKey(std::string_view name)
{
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
        name.remove_prefix(colon + 1);
    }
    std::string key(name);
    for (auto& c : key) {
        c = AsciiText::lowerCased(c);
    }
    return key;
}

// Every "%XX" replaced by its byte, once. Nothing when an escape is malformed
// or the bytes are not UTF-8: the text is then taken as it stands.
std::optional<std::string> percentDecodedOnce(std::string_view text)
{
    const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
            return std::nullopt;
        }
    }
    auto decoded = Url::percentDecode(text);
    if (!isValidUTF8(decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::string decodedOrAsIs(std::string_view text)
{
    return percentDecodedOnce(text).value_or(std::string(text));
}

bool isSchemeCharacter(char c, bool first)
{
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The still-encoded path of an absolute URL ("http://host/dav/x" gives
// "/dav/x"; an opaque "urn:x" gives ""), or nothing when text has no scheme.
std::optional<std::string_view> absoluteURLPath(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) {
            return std::nullopt;
        }
    }
    auto rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with("//")) {
        return std::string_view();
    }
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
}

std::string lastPathComponent(const std::string& normalizedPath)
{
    if (normalizedPath == "/") {
        return normalizedPath;
    }
    return normalizedPath.substr(normalizedPath.rfind('/') + 1);
}

std::optional<Date> makeDate(int year, int month, int day, int hour, int minute, int second, int offsetMinutes)
{
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto instant = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) - minutes(offsetMinutes);
    return Date::fromTimeIntervalSince1970(static_cast<double>(instant.time_since_epoch().count()));
}

// "EEE, dd MMM yyyy HH:mm:ss zzz" in English, the zone being GMT or UTC.
std::optional<Date> parseRFC1123Date(std::string_view text)
{
    static constexpr std::array<std::string_view, 7> weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() < 5 || text.substr(3, 2) != ", ") {
        return std::nullopt;
    }
    bool knownWeekday = false;
    for (const auto weekday : weekdays) {
        knownWeekday = knownWeekday || AsciiText::equalsIgnoringCase(text.substr(0, 3), weekday);
    }
    if (!knownWeekday) {
        return std::nullopt;
    }
    text.remove_prefix(5);

    int day = 0;
    const std::size_t dayDigits = text.size() > 1 && text[1] == ' ' ? 1 : 2;
    if (!readFixedDigits(text, 0, dayDigits, day) || text.size() < dayDigits + 1 || text[dayDigits] != ' ') {
        return std::nullopt;
    }
    text.remove_prefix(dayDigits + 1);

    int month = 0;
    for (std::size_t i = 0; i < months.size() && text.size() >= 3; ++i) {
        if (AsciiText::equalsIgnoringCase(text.substr(0, 3), months[i])) {
            month = static_cast<int>(i) + 1;
        }
    }
    // " yyyy HH:mm:ss " after the month
    if (month == 0 || text.size() < 19 || text[3] != ' ' || text[8] != ' ' || text[11] != ':' || text[14] != ':' ||
        text[17] != ' ') {
        return std::nullopt;
    }
    int year = 0, hour = 0, minute = 0, second = 0;
    if (!readFixedDigits(text, 4, 4, year) || !readFixedDigits(text, 9, 2, hour) ||
        !readFixedDigits(text, 12, 2, minute) || !readFixedDigits(text, 15, 2, second)) {
        return std::nullopt;
    }
    const auto zone = text.substr(18);
    if (!AsciiText::equalsIgnoringCase(zone, "GMT") && !AsciiText::equalsIgnoringCase(zone, "UTC")) {
        return std::nullopt;
    }
    return makeDate(year, month, day, hour, minute, second, 0);
}

// "yyyy-MM-ddTHH:mm:ss" followed by "Z" or "+hh:mm" / "-hh:mm", no fraction.
std::optional<Date> parseInternetDateTime(std::string_view text)
{
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readFixedDigits(text, 0, 4, year) || !readFixedDigits(text, 5, 2, month) ||
        !readFixedDigits(text, 8, 2, day) || !readFixedDigits(text, 11, 2, hour) ||
        !readFixedDigits(text, 14, 2, minute) || !readFixedDigits(text, 17, 2, second)) {
        return std::nullopt;
    }
    const auto zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone != "Z") {
        int offsetHours = 0, offsetRest = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
            !readFixedDigits(zone, 1, 2, offsetHours) || !readFixedDigits(zone, 4, 2, offsetRest) || offsetHours > 23 ||
            offsetRest > 59) {
            return std::nullopt;
        }
        offsetMinutes = (offsetHours * 60 + offsetRest) * (zone[0] == '-' ? -1 : 1);
    }
    return makeDate(year, month, day, hour, minute, second, offsetMinutes);
}

} // namespace

WebDAVPropfindXMLDelegate::WebDAVPropfindXMLDelegate(const std::string& requestedPath)
    : m_requestedPath(normalize(requestedPath))
{
}

void WebDAVPropfindXMLDelegate::didStartElement(std::string_view name)
{
    m_buffer.clear();
    const auto key = elementKey(name);
    if (key == "response") {
        m_inResponse = true;
        m_href.clear();
        m_displayName.clear();
        m_contentLength = 0;
        m_lastModified.reset();
        m_etag.reset();
        m_isCollection = false;
    } else if (key == "resourcetype") {
        m_inResourceType = true;
    } else if (key == "collection" && m_inResourceType) {
        m_isCollection = true;
    }
}

void WebDAVPropfindXMLDelegate::didEndElement(std::string_view name)
{
    // Only values whose grammar has no outer white space are trimmed (an
    // href, a length, a date, an entity tag): a name keeps every character,
    // " lead and trail " included.
    const auto raw = std::move(m_buffer);
    m_buffer.clear();
    if (!m_inResponse) {
        return;
    }
    auto text = trimmingWhitespaceAndNewlines(raw);
    const auto key = elementKey(name);
    if (key == "href") {
        if (!text.empty()) {
            m_href = std::move(text);
        }
    } else if (key == "displayname") {
        // Made only of white space it names nothing (the indentation of a
        // pretty-printed empty element).
        if (!text.empty()) {
            m_displayName = raw;
        }
    } else if (key == "getcontentlength") {
        if (const auto length = parseDecimalInteger(text)) {
            m_contentLength = *length;
        }
    } else if (key == "getlastmodified") {
        if (const auto date = parseHTTPDate(text)) {
            m_lastModified = date;
        }
    } else if (key == "getetag") {
        if (!text.empty()) {
            m_etag = std::move(text);
        }
    } else if (key == "resourcetype") {
        m_inResourceType = false;
    } else if (key == "response") {
        m_inResponse = false;
        appendCurrentItemIfValid();
    }
}

std::string WebDAVPropfindXMLDelegate::normalize(std::string_view path)
{
    std::string result(path);
    if (!result.starts_with('/')) {
        result.insert(result.begin(), '/');
    }
    while (result.size() > 1 && result.ends_with('/')) {
        result.pop_back();
    }
    return result;
}

std::optional<Date> WebDAVPropfindXMLDelegate::parseHTTPDate(std::string_view text)
{
    if (auto date = parseRFC1123Date(text)) {
        return date;
    }
    return parseInternetDateTime(text);
}

void WebDAVPropfindXMLDelegate::appendCurrentItemIfValid()
{
    // The href is decoded exactly once, here: a file named "a%20b" arrives
    // as "a%2520b" and must stay "a%20b".
    const auto urlPath = absoluteURLPath(m_href);
    const std::string_view encodedPath = urlPath ? *urlPath : std::string_view(m_href);
    const auto path = decodedOrAsIs(encodedPath);

    const auto normalized = normalize(path);
    // Without an href, or naming the root, the entry is not inside the listed
    // folder; listing it would offer the root itself for deletion.
    if (m_href.empty() || normalized == "/" || normalized == m_requestedPath) {
        return;
    }
    const bool isDirectory = m_isCollection || encodedPath.ends_with('/');
    // A name is one path component, since copies and downloads join it to
    // their destination folder: a display name such as "../../x" or "a/b"
    // gives way to the href's last segment, and an entry whose segment is
    // no name either ("%2e%2e", "a%00b") is not listed.
    auto name = isEntryName(m_displayName) ? m_displayName : lastPathComponent(normalized);
    if (!isEntryName(name)) {
        return;
    }
    auto itemPath = isDirectory ? normalized + "/" : normalized;
    const std::int64_t size = isDirectory ? 0 : m_contentLength;
    m_items.emplace_back(std::nullopt, std::move(name), std::move(itemPath), isDirectory, false, size, m_lastModified,
                         m_etag, std::nullopt);
}

} // namespace quillmark
