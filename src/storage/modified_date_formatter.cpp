#include "storage/modified_date_formatter.hpp"

#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

namespace quillmark {

namespace {

struct SharedFormatter {
    std::unique_ptr<icu::DateFormat> format{
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort)};
    std::mutex mutex; // icu::DateFormat::format is not safe to share across threads
};

SharedFormatter& sharedFormatter()
{
    static SharedFormatter formatter;
    return formatter;
}

} // namespace

std::string ModifiedDateFormatter::format(const Date& date)
{
    auto& shared = sharedFormatter();
    if (!shared.format) {
        return date.iso8601String();
    }
    icu::UnicodeString text;
    {
        std::lock_guard lock(shared.mutex);
        shared.format->format(date.timeIntervalSince1970() * 1000.0, text);
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace quillmark
