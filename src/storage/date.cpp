/*
 * Converts a moment between the stored seconds since 2001, the system clock and UTC text. The
 * conversions go through seconds since 1970, the origin that the clock and the calendar types
 * count from. hasFourDigitYear() sets the range that iso8601String() writes unclamped; within it,
 * reading the text back gives the same moment less its fraction.
 */
#include "storage/date.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "storage/decimal_integer.hpp"

namespace quillmark {

namespace {

// 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z, in seconds since 1970.
constexpr double firstFourDigitYearSecond = -62167219200.0;
// Exclusive end: the last whole second that can be written is one less, 9999-12-31T23:59:59Z.
constexpr double endOfFourDigitYears = 253402300800.0;

} // namespace

Date Date::fromTimePoint(std::chrono::system_clock::time_point point)
{
    using namespace std::chrono;
    // Clock ticks finer than a microsecond are dropped.
    const auto micros = duration_cast<microseconds>(point.time_since_epoch()).count();
    return fromTimeIntervalSince1970(static_cast<double>(micros) / 1e6);
}

Date Date::now()
{
    return fromTimePoint(std::chrono::system_clock::now());
}

std::chrono::system_clock::time_point Date::toTimePoint() const
{
    using namespace std::chrono;
    using Clock = system_clock::duration;
    // Seconds become clock ticks: with a nanosecond clock, 1.5 s is 1,500,000,000 ticks.
    const double ticks =
        timeIntervalSince1970() * static_cast<double>(Clock::period::den) / static_cast<double>(Clock::period::num);
    // The largest double below 2^63 keeps the conversion defined.
    constexpr double limit = 9223372036854774784.0;
    // NaN would pass through clamp() unchanged, and converting it to an integer is undefined, so
    // it gives the clock's epoch instead.
    if (std::isnan(ticks)) {
        return system_clock::time_point();
    }
    return system_clock::time_point(Clock(static_cast<Clock::rep>(std::clamp(ticks, -limit, limit))));
}

bool Date::hasFourDigitYear() const
{
    const double seconds = timeIntervalSince1970();
    // NaN fails both comparisons and the infinities fall outside, so only finite moments pass.
    return seconds >= firstFourDigitYearSecond && seconds < endOfFourDigitYears;
}

std::string Date::iso8601String() const
{
    using namespace std::chrono;
    const double seconds1970 = timeIntervalSince1970();
    // Rounding down keeps moments before 1970 in their own second: -0.5 becomes -1, which is
    // 1969-12-31T23:59:59Z, where truncation would give 1970. NaN is not above 0 and so takes the
    // earliest end.
    const double clamped = hasFourDigitYear() ? std::floor(seconds1970)
                           : seconds1970 > 0  ? endOfFourDigitYears - 1
                                              : firstFourDigitYearSecond;
    const auto wholeSeconds = static_cast<long long>(clamped);
    const sys_seconds instant{seconds(wholeSeconds)};
    const auto day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{instant - day};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

std::optional<Date> Date::fromIso8601String(std::string_view text)
{
    using namespace std::chrono;
    // The length is tested first, which makes the fixed positions valid to index.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readFixedDigits(text, 0, 4, y) || !readFixedDigits(text, 5, 2, mo) || !readFixedDigits(text, 8, 2, d) ||
        !readFixedDigits(text, 11, 2, h) || !readFixedDigits(text, 14, 2, mi) || !readFixedDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // ok() refuses days that do not exist, such as 2023-02-29. A leap second written as 60 is
    // refused as well.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const auto instant = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
    return fromTimeIntervalSince1970(static_cast<double>(instant.time_since_epoch().count()));
}

} // namespace quillmark
