#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

// The whole text read as a base-10 integer: an optional "+" or "-" followed
// by digits only, within the signed 64-bit range. Anything else (spaces, a
// fraction, a suffix, an empty text) gives no number.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

// Reads exactly count ASCII digits at text[offset...] into value; false when
// the text is shorter or any of them is not a digit.
bool readFixedDigits(std::string_view text, std::size_t offset, std::size_t count, int& value);

} // namespace quillmark
