#include "storage/unicode_text.hpp"

#include <cstdint>
#include <optional>

#include <unicode/uchar.h>

namespace quillmark {

namespace {

// Decodes the code point at offset and moves offset past it; an invalid or
// cut sequence gives nothing and moves offset one byte on.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& offset)
{
    const auto byte = [&](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    const auto lead = byte(offset++);
    if (lead < 0x80) {
        return lead;
    }
    // Continuation bytes, payload bits of the lead byte, smallest code point of that length.
    struct Form {
        std::size_t length;
        char32_t leadBits;
        char32_t minimum;
    };
    Form form{};
    if (lead >= 0xC2 && lead <= 0xDF) {
        form = {1, lead & 0x1Fu, 0x80};
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        form = {2, lead & 0x0Fu, 0x800};
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        form = {3, lead & 0x07u, 0x10000};
    } else {
        return std::nullopt;
    }
    const auto [length, leadBits, minimum] = form;
    char32_t codePoint = leadBits;
    if (text.size() - offset < length) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < length; ++k) {
        const auto continuation = byte(offset + k);
        if ((continuation & 0xC0) != 0x80) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    offset += length;
    return codePoint;
}

bool isWhitespaceOrNewline(std::optional<char32_t> codePoint)
{
    return codePoint && u_isUWhiteSpace(static_cast<UChar32>(*codePoint));
}

} // namespace

bool isValidUTF8(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!nextCodePoint(text, offset)) {
            return false;
        }
    }
    return true;
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view text)
{
    // The kept range runs from the first code point that is not white space
    // to the end of the last one.
    std::size_t offset = 0;
    std::size_t begin = text.size();
    std::size_t end = 0;
    while (offset < text.size()) {
        const auto start = offset;
        if (!isWhitespaceOrNewline(nextCodePoint(text, offset))) {
            begin = begin < start ? begin : start;
            end = offset;
        }
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    return std::string(trimmedWhitespaceAndNewlines(text));
}

std::string trimmingCharacters(std::string_view text, std::string_view characters)
{
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(characters);
    return std::string(text.substr(begin, end - begin + 1));
}

} // namespace quillmark
