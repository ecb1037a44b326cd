/*
 * Matches the text by position: the date and time sit at fixed offsets in the first nineteen
 * characters, then a cursor walks over an optional fraction and a required zone. Any mismatch
 * gives nothing. Ranges of the date and time are checked after the whole text has matched, just
 * before the arithmetic.
 */
#include "network/s3_iso8601_date_parser.hpp"

#include <chrono>

#include "storage/decimal_integer.hpp"

namespace quillmark {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The bounds test comes first, so parse can probe past the end of a short text without reading
// outside it.
bool expect(std::string_view text, std::size_t offset, char c)
{
    return offset < text.size() && text[offset] == c;
}

} // namespace

std::optional<Date> S3ISO8601DateParser::parse(std::string_view text)
{
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readFixedDigits(text, 0, 4, y) || !expect(text, 4, '-') || !readFixedDigits(text, 5, 2, mo) ||
        !expect(text, 7, '-') || !readFixedDigits(text, 8, 2, d) || !expect(text, 10, 'T') ||
        !readFixedDigits(text, 11, 2, h) || !expect(text, 13, ':') || !readFixedDigits(text, 14, 2, mi) ||
        !expect(text, 16, ':') || !readFixedDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    std::size_t position = 19;

    double fraction = 0.0;
    if (expect(text, position, '.')) {
        ++position;
        const auto first = position;
        // Digits past nanoseconds add nothing a double could keep.
        long long digits = 0;
        // Grows along with the digits kept, so ".250" gives 250 / 1000 = 0.25.
        double divisor = 1.0;
        while (position < text.size() && isDigit(text[position])) {
            if (position - first < 9) {
                digits = digits * 10 + (text[position] - '0');
                divisor *= 10.0;
            }
            // Digits after the ninth are still stepped over; otherwise the zone test below would
            // meet a digit and refuse the text.
            ++position;
        }
        if (position == first) {
            return std::nullopt;
        }
        fraction = static_cast<double>(digits) / divisor;
    }

    int offsetSeconds = 0;
    if (expect(text, position, 'Z')) {
        ++position;
    } else if (expect(text, position, '+') || expect(text, position, '-')) {
        const int sign = text[position] == '-' ? -1 : 1;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readFixedDigits(text, position + 1, 2, offsetHours) || !expect(text, position + 3, ':') ||
            !readFixedDigits(text, position + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
        position += 6;
    } else {
        return std::nullopt;
    }
    if (position != text.size()) {
        return std::nullopt;
    }

    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days such as 30 February, and a leap second written as 60 is refused too.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const auto local = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
    // The offset is subtracted to reach UTC: 12:00:00+02:00 becomes 10:00:00.
    const auto unixSeconds = static_cast<double>((local - seconds(offsetSeconds)).time_since_epoch().count());
    return Date::fromTimeIntervalSince1970(unixSeconds + fraction);
}

} // namespace quillmark
