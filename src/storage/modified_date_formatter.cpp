#include "storage/modified_date_formatter.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace quillmark {

namespace {

// Formatting is by far the dearest part of making a listed item, and the
// text shows no seconds, so every instant of one minute reads the same: the
// texts of recent minutes are kept and reused.
constexpr std::size_t cachedMinutes = 4096;

struct SharedFormatter {
    SharedFormatter()
    {
        // A pattern that shows seconds (or finer) gets no cache: each text is made anew.
        if (const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get())) {
            icu::UnicodeString pattern;
            simple->toPattern(pattern);
            cachesByMinute = pattern.indexOf(u's') < 0 && pattern.indexOf(u'S') < 0 && pattern.indexOf(u'A') < 0;
        }
    }

    std::unique_ptr<icu::DateFormat> format{
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort)};
    bool cachesByMinute = false;
    std::unordered_map<std::int64_t, std::string> textByMinute;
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
    const double milliseconds = date.timeIntervalSince1970() * 1000.0;
    const auto minute = static_cast<std::int64_t>(std::floor(milliseconds / 60000.0));
    icu::UnicodeString text;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.cachesByMinute) {
            if (const auto found = shared.textByMinute.find(minute); found != shared.textByMinute.end()) {
                return found->second;
            }
        }
        shared.format->format(milliseconds, text);
    }
    std::string utf8;
    text.toUTF8String(utf8);
    if (shared.cachesByMinute) {
        std::lock_guard lock(shared.mutex);
        if (shared.textByMinute.size() >= cachedMinutes) {
            shared.textByMinute.clear();
        }
        shared.textByMinute.emplace(minute, utf8);
    }
    return utf8;
}

} // namespace quillmark
