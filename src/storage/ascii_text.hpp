#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// Protocol texts compared and trimmed the way wire formats mean them: ASCII
// white space and ASCII letter case only, whatever the user's locale (a
// Turkish locale lower-cases "I" to a dotless i). The one place for these.
class AsciiText {
public:
    // Without spaces, tabs and line breaks at either end.
    static std::string_view trimmed(std::string_view text);
    static bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
    static bool equalsIgnoringCase(std::string_view a, std::string_view b);
    static char lowerCased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
    static std::string lowerCased(std::string_view text);
};

} // namespace quillmark
