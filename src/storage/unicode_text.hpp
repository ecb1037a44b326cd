#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUTF8(std::string_view text);

// Unicode white space and line breaks (tab to carriage return, NEL, no-break
// and the other Unicode spaces, line and paragraph separators) removed from
// both ends of UTF-8 text. Invalid bytes count as text and stay.
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// The same, as a view into text.
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

// Every byte found in `characters` (ASCII) removed from both ends.
std::string trimmingCharacters(std::string_view text, std::string_view characters);

inline std::string trimmingSpacesAndTabs(std::string_view text)
{
    return trimmingCharacters(text, " \t");
}

} // namespace quillmark
