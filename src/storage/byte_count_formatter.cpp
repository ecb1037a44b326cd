/*
 * Formats a byte count by dividing its magnitude by 1000 until it fits a unit, then rounding to
 * that unit's precision. The sign is split off first and put back in front at the end. Zero and
 * magnitudes below 1000 return early and never reach the unit table.
 */
#include "storage/byte_count_formatter.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace quillmark {

namespace {

struct Unit {
    std::string_view name;
    int fractionDigits;
};

// Each unit is 1000 times the one before it, and the order must stay so, as each further division
// moves one entry on.
constexpr std::array<Unit, 6> units{{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

// Expects no sign, which would be counted as a digit. It works leftwards from the decimal point,
// so an insertion never shifts a position still to be visited.
std::string withThousandsSeparators(std::string digits)
{
    const auto point = digits.find('.');
    auto end = point == std::string::npos ? digits.size() : point;
    while (end > 3) {
        end -= 3;
        digits.insert(end, ",");
    }
    return digits;
}

// Rounds half to even at the unit's precision and drops trailing zeros.
std::string formatAmount(double amount, int fractionDigits)
{
    const double scale = std::pow(10.0, fractionDigits);
    // With the default rounding mode, 2,500 bytes (2.5) give 2 KB and 3,500 bytes (3.5) give 4 KB.
    const double rounded = std::nearbyint(amount * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, rounded);
    std::string text = buffer;
    // Without a decimal point the zeros are significant: "100" must stay, while "1.50" becomes
    // "1.5" and "2.00" becomes "2".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return withThousandsSeparators(text);
}

} // namespace

std::string ByteCountFormatter::fileStyle(std::int64_t byteCount)
{
    if (byteCount == 0) {
        return "Zero KB";
    }
    const bool negative = byteCount < 0;
    // Magnitude as unsigned so the most negative count does not overflow.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(byteCount + 1)) + 1 : static_cast<std::uint64_t>(byteCount);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        return sign + std::to_string(magnitude) + (magnitude == 1 ? " byte" : " bytes");
    }
    std::size_t unitIndex = 0;
    double amount = static_cast<double>(magnitude) / 1000.0;
    while (unitIndex + 1 < units.size() && amount >= 1000.0) {
        amount /= 1000.0;
        ++unitIndex;
    }
    // 999,999 bytes round up to 1,000 KB: show the next unit instead.
    const double scale = std::pow(10.0, units[unitIndex].fractionDigits);
    // The test rounds as formatAmount() does: 999,960,000 bytes are 999.96 MB, which would round
    // to 1,000.0, so they show as "1 GB".
    if (unitIndex + 1 < units.size() && std::nearbyint(amount * scale) / scale >= 1000.0) {
        amount /= 1000.0;
        ++unitIndex;
    }
    return sign + formatAmount(amount, units[unitIndex].fractionDigits) + " " + std::string(units[unitIndex].name);
}

} // namespace quillmark
