#pragma once

#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A moment in time, kept the way the stored records keep it: seconds since
// 2001-01-01 00:00:00 UTC as a double, so a value read from JSON and written
// back is bit-for-bit the same.
class Date {
public:
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    constexpr Date() = default;

    static constexpr Date fromTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds); }
    static constexpr Date fromTimeIntervalSince1970(double seconds) { return Date(seconds - referenceDateUnixSeconds); }
    static Date fromTimePoint(std::chrono::system_clock::time_point point);
    static Date now();

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + referenceDateUnixSeconds; }
    // Saturates at the ends of the clock's range.
    std::chrono::system_clock::time_point toTimePoint() const;

    // True for the moments the records can write in both of their forms:
    // finite, from 0000-01-01T00:00:00Z to the last instant of the year 9999.
    bool hasFourDigitYear() const;

    // "YYYY-MM-DDThh:mm:ssZ" in UTC, whole seconds (the fraction is dropped).
    // A moment without a four-digit year is written as the nearest end of that
    // range (the earliest for NaN); the readers refuse such moments.
    std::string iso8601String() const;
    // Reads exactly the form above; anything else gives no date.
    static std::optional<Date> fromIso8601String(std::string_view text);

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}

    double m_seconds = 0.0;
};

} // namespace quillmark
