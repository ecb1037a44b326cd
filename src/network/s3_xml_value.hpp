#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/date.hpp"

namespace quillmark {

// Reads the typed values of S3 listing elements. Numbers, dates and booleans
// are read with surrounding white space trimmed; keys, names and tokens are
// never passed through here, so their bytes stay as sent.
class S3XMLValue {
public:
    // A decimal signed 64-bit integer with an optional sign; 0 when the text
    // is empty, not a whole number or out of range.
    static std::int64_t integer(std::string_view text);
    // True only for "true" in any letter case.
    static bool boolean(std::string_view text);
    static std::optional<Date> date(std::string_view text);
};

} // namespace quillmark
