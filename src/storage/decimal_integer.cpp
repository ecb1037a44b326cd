/*
 * Reads decimal digits strictly and without a locale, either as a whole signed number or as a
 * fixed-width field inside a longer text.
 */
#include "storage/decimal_integer.hpp"

#include <charconv>

namespace quillmark {

std::optional<std::int64_t> parseDecimalInteger(std::string_view text)
{
    // from_chars takes a "-" but no "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5.
        if (text.starts_with('-')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // A lone "+" is empty by now. Overflow shows in error, and trailing characters, as in "12a",
    // leave stop short of the end.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

bool readFixedDigits(std::string_view text, std::size_t offset, std::size_t count, int& value)
{
    if (offset > text.size() || count > text.size() - offset) {
        return false;
    }
    // value changes even when a later character fails, so use it only after true.
    value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace quillmark
