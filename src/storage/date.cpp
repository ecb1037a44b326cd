#include "storage/date.hpp"

#include <cmath>
#include <cstdio>

namespace quillmark {

namespace {

bool readDigits(std::string_view text, std::size_t offset, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = offset; i < offset + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

Date Date::fromTimePoint(std::chrono::system_clock::time_point point)
{
    using namespace std::chrono;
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
    const auto micros = static_cast<long long>(std::llround(timeIntervalSince1970() * 1e6));
    return system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros)));
}

std::string Date::iso8601String() const
{
    using namespace std::chrono;
    const auto wholeSeconds = static_cast<long long>(std::floor(timeIntervalSince1970()));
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
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, mo) || !readDigits(text, 8, 2, d) ||
        !readDigits(text, 11, 2, h) || !readDigits(text, 14, 2, mi) || !readDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const auto instant = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
    return fromTimeIntervalSince1970(static_cast<double>(instant.time_since_epoch().count()));
}

} // namespace quillmark
