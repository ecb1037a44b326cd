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
    std::chrono::system_clock::time_point toTimePoint() const;

    // "YYYY-MM-DDThh:mm:ssZ" in UTC, whole seconds (the fraction is dropped).
    std::string iso8601String() const;
    // Reads exactly the form above; anything else gives no date.
    static std::optional<Date> fromIso8601String(std::string_view text);

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : m_seconds(seconds) {}

    double m_seconds = 0.0;
};

} // namespace quillmark
