/*
 * Checks two strict integer readers against tables of accepted and refused text: one takes a whole
 * string, the other a run of digits at a given place.
 */
#include "storage/decimal_integer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quillmark {
namespace {

TEST(DecimalInteger, ReadsTheWholeTextOrNothing)
{
    // The 64-bit limits themselves are read; one past the maximum is refused instead of wrapping.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},
        {"+42", 42},
        {"-7", -7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseDecimalInteger(text), expected) << '"' << text << '"';
    }
}

TEST(DecimalInteger, ReadsFixedWidthDigitsWithinTheText)
{
    struct Case {
        const char* text;
        std::size_t offset;
        std::size_t count;
        std::optional<int> expected;
    };
    // Offset 3 meets a 4 and a hyphen, and offsets 2 and 9 run past the end of 2024.
    const Case cases[] = {
        {"2024-02-29", 0, 4, 2024},
        {"2024-02-29", 5, 2, 2},
        {"2024-02-29", 8, 2, 29},
        {"2024-02-29", 3, 2, std::nullopt},
        {"2024", 2, 3, std::nullopt},
        {"2024", 9, 1, std::nullopt},
        {"12", 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that a read of zero digits succeeds and really stores 0.
        int value = -1;
        const bool read = readFixedDigits(c.text, c.offset, c.count, value);
        EXPECT_EQ(read ? std::optional<int>(value) : std::nullopt, c.expected) << c.text << " @" << c.offset;
    }
}

} // namespace
} // namespace quillmark
