/*
 * Creates random identifiers and converts them between 16 raw bytes and 36 characters of text.
 * fromString and uuidString share one layout, with hyphens at text positions 8, 13, 18 and 23,
 * which fall before bytes 4, 6, 8 and 10. The hash reads the same bytes that equality compares, so
 * equal identifiers hash alike.
 */
#include "storage/uuid.hpp"

#include <uuid/uuid.h>

namespace quillmark {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool isHyphenPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

Uuid Uuid::generate()
{
    Bytes bytes;
    // Writes 16 bytes, the exact size of Bytes, which is why the array needs no initial value.
    uuid_generate_random(bytes.data());
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t byteIndex = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Stays inside the text: the groups between hyphens have 8, 4, 4, 4 and 12 digits, so a
        // pair starts on an even step and ends at index 35 at the latest. A misplaced hyphen fails
        // as a digit.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::uuidString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[m_bytes[i] >> 4]);
        text.push_back(digits[m_bytes[i] & 0x0F]);
    }
    return text;
}

} // namespace quillmark

std::size_t std::hash<quillmark::Uuid>::operator()(const quillmark::Uuid& uuid) const noexcept
{
    std::size_t value = 1469598103934665603ULL;
    for (const auto byte : uuid.bytes()) {
        // Multiplying after each byte makes the result depend on byte order as well as byte
        // values.
        value = (value ^ byte) * 1099511628211ULL;
    }
    return value;
}
