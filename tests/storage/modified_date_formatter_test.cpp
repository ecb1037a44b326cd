#include "storage/modified_date_formatter.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace quillmark {
namespace {

std::string icuText(const Date& date)
{
    const std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    icu::UnicodeString text;
    format->format(date.timeIntervalSince1970() * 1000.0, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// Texts kept from earlier calls must be the texts ICU gives for that moment,
// also after the kept texts have been dropped for lack of room.
TEST(ModifiedDateFormatter, ReusedTextsMatchFreshOnes)
{
    const double start = 1704067200.0; // 2024-01-01T00:00:00Z
    for (int round = 0; round < 2; ++round) {
        for (int minute = 0; minute < 6000; minute += 7) {
            for (const double second : {0.0, 29.5, 59.999}) {
                const auto date = Date::fromTimeIntervalSince1970(start + minute * 60.0 + second);
                ASSERT_EQ(ModifiedDateFormatter::format(date), icuText(date)) << minute << " " << second;
            }
        }
    }
    const auto before = Date::fromTimeIntervalSince1970(start - 0.001);
    EXPECT_EQ(ModifiedDateFormatter::format(before), icuText(before));
    EXPECT_NE(ModifiedDateFormatter::format(before),
              ModifiedDateFormatter::format(Date::fromTimeIntervalSince1970(start)));
}

} // namespace
} // namespace quillmark
