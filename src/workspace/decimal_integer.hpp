#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

// The whole text read as a base-10 integer: an optional "+" or "-" followed
// by digits only, within the signed 64-bit range. Anything else (spaces, a
// fraction, a suffix, an empty text) gives no number.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

} // namespace quillmark
