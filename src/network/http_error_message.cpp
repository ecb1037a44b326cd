/*
 * Reduces an error response to a short piece of readable text. fromMarkup takes a UTF-8 prefix of
 * the body and chooses by media type, then by the first characters, between two readers: pageText,
 * a forgiving tag stripper, and ErrorDocument, which receives events from XMLEventReader. A
 * document the event reader rejects goes to pageText instead, so broken XML still gives its text.
 * Both readers collapse white space, and the cut to maxBytes comes last.
 */
#include "network/http_error_message.hpp"

#include <cstdint>
#include <span>
#include <string_view>

#include "network/xml_event_reader.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

// An error page is short; a longer body is judged by its beginning.
constexpr std::size_t scannedBytes = 64 * 1024;

// ASCII only: bytes of multi-byte UTF-8 characters pass through unchanged, and a lowered string
// keeps its length, which pageText relies on when it searches a lowered copy.
char lowered(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowercase(std::string_view text)
{
    std::string result(text);
    for (auto& c : result) {
        c = lowered(c);
    }
    return result;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lowered(text[i]) != lowered(prefix[i])) {
            return false;
        }
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Expects a code point that referencedCharacter has let through, so four bytes are enough. Each
// continuation byte carries six bits: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The character a reference such as "amp", "#38" or "#x26" stands for, or
// nothing for one this reader does not know (it then stays as written).
std::optional<std::uint32_t> referencedCharacter(std::string_view name)
{
    if (name == "amp") {
        return '&';
    }
    if (name == "lt") {
        return '<';
    }
    if (name == "gt") {
        return '>';
    }
    if (name == "quot") {
        return '"';
    }
    if (name == "apos") {
        return '\'';
    }
    // Given as a plain space so that collapsedSpace can merge it with its neighbours; isSpace does
    // not know the real no-break space.
    if (name == "nbsp") {
        return ' ';
    }
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const auto digits = name.substr(hex ? 2 : 1);
    // Six digits keep the sum within 32 bits even in hex, where the largest is 0xFFFFFF; the range
    // check below does the rest.
    if (digits.empty() || digits.size() > 6) {
        return std::nullopt;
    }
    std::uint32_t code = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && lowered(c) >= 'a' && lowered(c) <= 'f') {
            digit = static_cast<std::uint32_t>(lowered(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        code = code * (hex ? 16 : 10) + digit;
    }
    // No control characters, surrogates or code points past Unicode's end.
    if (code < 0x20 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return std::nullopt;
    }
    return code;
}

// Decodes in a single pass, so decoded text is not read again: "&amp;lt;" gives "&lt;", not "<".
// pageText strips tags first, or an escaped "&lt;b&gt;" would turn into a tag and vanish.
std::string decodedReferences(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const auto end = text.find(';', i + 1);
            if (end != std::string_view::npos && end - i <= 10) {
                if (const auto code = referencedCharacter(text.substr(i + 1, end - i - 1))) {
                    appendUtf8(out, *code);
                    i = end;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// Runs of white space become one space; none is left at either end.
std::string collapsedSpace(std::string_view text)
{
    std::string out;
    bool pendingSpace = false;
    for (const char c : text) {
        if (isSpace(c)) {
            // A space is written only when another character follows, so trailing ones drop out,
            // and an empty out drops leading ones: " a \n b " becomes "a b".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) {
            out += ' ';
            pendingSpace = false;
        }
        out += c;
    }
    return out;
}

std::string cutToLimit(std::string text)
{
    if (text.size() <= HttpErrorMessage::maxBytes) {
        return text;
    }
    auto end = HttpErrorMessage::maxBytes;
    // text[end] is the first byte to go. While it is a continuation byte the cut would split a
    // character, so the cut moves back to that character's lead byte: a two-byte character at
    // offsets 511 and 512 is dropped whole, leaving 511 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

std::size_t skipPast(std::string_view text, std::size_t from, std::string_view marker)
{
    const auto found = text.find(marker, from);
    return found == std::string_view::npos ? text.size() : found + marker.size();
}

// The end of a tag that starts at from, quoted attribute values included.
std::size_t tagEnd(std::string_view text, std::size_t from)
{
    char quote = 0;
    for (auto i = from; i < text.size(); ++i) {
        if (quote != 0) {
            // Inside quotes only the same quote character counts, so the '>' in alt="a > b" does
            // not end the tag.
            quote = text[i] == quote ? 0 : quote;
        } else if (text[i] == '"' || text[i] == '\'') {
            quote = text[i];
        } else if (text[i] == '>') {
            return i + 1;
        }
    }
    return text.size();
}

// The text of an HTML page read leniently (pages are rarely well formed):
// the title's when the page has one, else all of it but scripts and styles.
std::string pageText(std::string_view page)
{
    // Kept apart because only at the end is it known whether the title holds any text; a missing
    // or blank one falls back to all.
    std::string title;
    std::string all;
    bool inTitle = false;
    bool titleSeen = false;
    for (std::size_t i = 0; i < page.size();) {
        if (page[i] != '<') {
            (inTitle ? title : all) += page[i];
            ++i;
            continue;
        }
        if (page.substr(i).starts_with("<!--")) {
            i = skipPast(page, i + 4, "-->");
            continue;
        }
        if (page.substr(i).starts_with("<![CDATA[")) {
            const auto end = skipPast(page, i + 9, "]]>");
            (inTitle ? title : all) += page.substr(i + 9, end - i - 9 - (end < page.size() ? 3 : 0));
            i = end;
            continue;
        }
        const bool closing = i + 1 < page.size() && page[i + 1] == '/';
        auto nameStart = i + (closing ? 2 : 1);
        auto nameEnd = nameStart;
        while (nameEnd < page.size() && (isLetter(page[nameEnd]) || (page[nameEnd] >= '0' && page[nameEnd] <= '9') ||
                                         page[nameEnd] == ':' || page[nameEnd] == '-')) {
            ++nameEnd;
        }
        const bool declaration = i + 1 < page.size() && (page[i + 1] == '!' || page[i + 1] == '?');
        if (nameEnd == nameStart && !declaration) {
            // A "<" that starts no tag is text.
            (inTitle ? title : all) += page[i];
            ++i;
            continue;
        }
        const auto name = lowercase(page.substr(nameStart, nameEnd - nameStart));
        i = tagEnd(page, nameEnd);
        // Script and style content may hold '<' and quotes that are not markup, so it is jumped
        // over up to its closing tag, in whatever case; with none, the rest of the page is
        // skipped.
        if (!closing && (name == "script" || name == "style")) {
            const auto end = lowercase(page.substr(i)).find("</" + name);
            i = end == std::string::npos ? page.size() : tagEnd(page, i + end);
            continue;
        }
        if (name == "title") {
            // Only the first closed title counts. The text of a later one, such as a title inside
            // an inline SVG, goes to all.
            if (!closing && !titleSeen) {
                inTitle = true;
            } else if (closing && inTitle) {
                inTitle = false;
                titleSeen = true;
            }
            continue;
        }
        // Tags part words: "<h1>Conflict</h1><p>Cannot" reads "Conflict Cannot".
        (inTitle ? title : all) += ' ';
    }
    auto shown = collapsedSpace(decodedReferences(title));
    return shown.empty() ? collapsedSpace(decodedReferences(all)) : shown;
}

// An XML error document: S3's <Error><Code>…</Code><Message>…</Message>,
// or the text of any other document.
class ErrorDocument {
public:
    void didStartElement(std::string_view name)
    {
        // A field is collected only while still empty, so the first Code or Message with any
        // characters wins. Every start tag, nested ones too, sets both flags anew.
        m_inCode = m_code.empty() && name == "Code";
        m_inMessage = m_message.empty() && name == "Message";
        m_all += ' ';
    }
    void foundCharacters(std::string_view text)
    {
        if (m_inCode) {
            m_code += text;
        } else if (m_inMessage) {
            m_message += text;
        }
        m_all += text;
    }
    void didEndElement(std::string_view)
    {
        m_inCode = false;
        m_inMessage = false;
        m_all += ' ';
    }

    std::string message() const
    {
        const auto code = collapsedSpace(m_code);
        const auto message = collapsedSpace(m_message);
        if (!code.empty() && !message.empty()) {
            return code + ": " + message;
        }
        // At most one of the two is non-empty here, so joining them yields that one without a
        // colon.
        if (!code.empty() || !message.empty()) {
            return code + message;
        }
        return collapsedSpace(m_all);
    }

private:
    std::string m_code;
    std::string m_message;
    std::string m_all;
    bool m_inCode = false;
    bool m_inMessage = false;
};

} // namespace

std::optional<std::string> HttpErrorMessage::fromMarkup(const HttpResponse& response)
{
    const auto text = response.bodyPrefix(scannedBytes);
    if (text.empty()) {
        return std::nullopt; // empty, or not UTF-8
    }
    const auto contentType = lowercase(response.header("content-type").value_or(""));
    // "text/html; charset=utf-8" becomes "text/html"; without the header the type is empty and the
    // checks on the body's start decide.
    const auto mediaType = std::string_view(contentType).substr(0, contentType.find(';'));
    if (mediaType.starts_with("text/plain")) {
        return std::nullopt;
    }
    // A byte order mark or leading blanks would hide the first tag from the checks below.
    std::string_view start(text);
    if (start.starts_with("\xEF\xBB\xBF")) {
        start.remove_prefix(3);
    }
    while (!start.empty() && isSpace(start.front())) {
        start.remove_prefix(1);
    }
    const bool html = mediaType.starts_with("text/html") || mediaType.starts_with("application/xhtml") ||
                      startsWithIgnoringCase(start, "<!doctype html") || startsWithIgnoringCase(start, "<html");
    if (html) {
        return cutToLimit(pageText(start));
    }
    // Requiring a letter after '<' keeps a plain body such as "<3" from being taken for XML.
    const bool xml = mediaType.ends_with("/xml") || mediaType.ends_with("+xml") || start.starts_with("<?xml") ||
                     (start.size() > 1 && start[0] == '<' && isLetter(start[1]));
    if (!xml) {
        return std::nullopt;
    }
    ErrorDocument document;
    // A body longer than scannedBytes arrives cut, so even a well-formed document can fail here;
    // "<Error><Code>NoSuchKey</Code><Mess" then yields "NoSuchKey".
    try {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
        XMLEventReader::read(bytes, document, XMLEventReader::Names::local, "unreadable error document");
    } catch (const StorageClientError&) {
        // Cut short or not well formed: read as leniently as a page.
        return cutToLimit(pageText(start));
    }
    return cutToLimit(document.message());
}

} // namespace quillmark
