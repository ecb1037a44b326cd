#pragma once

#include <optional>
#include <string_view>

#include "storage/date.hpp"

namespace quillmark {

// Reads the internet date-times S3 stores write ("2009-10-12T17:50:30.000Z"),
// with or without a fraction, in UTC ("Z") or with a numeric "+hh:mm" offset.
class S3ISO8601DateParser {
public:
    // Nothing when the text is not exactly such a date-time.
    static std::optional<Date> parse(std::string_view text);
};

} // namespace quillmark
