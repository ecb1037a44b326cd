#include "network/http_response.hpp"

#include <algorithm>

namespace quillmark {

namespace {

// Length of the UTF-8 sequence a lead byte starts, or 0 for a byte that
// cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// The longest valid UTF-8 prefix of text, or nullopt when invalid bytes
// occur before its last, possibly cut, sequence.
std::optional<std::size_t> validUtf8Length(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto length = sequenceLength(static_cast<unsigned char>(text[i]));
        if (length == 0) {
            return std::nullopt;
        }
        if (i + length > text.size()) {
            return i; // a sequence cut by the length limit
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return std::nullopt;
            }
        }
        i += length;
    }
    return i;
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return std::nullopt;
}

std::string HttpResponse::bodyPrefix(std::size_t maxBytes) const
{
    const std::string_view text(reinterpret_cast<const char*>(body.data()), std::min(maxBytes, body.size()));
    const auto valid = validUtf8Length(text);
    return valid ? std::string(text.substr(0, *valid)) : std::string();
}

} // namespace quillmark
