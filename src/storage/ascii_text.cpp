/*
 * Trims, lower-cases and compares text one byte at a time, so bytes outside ASCII pass through
 * unchanged and only the letters A to Z fold.
 */
#include "storage/ascii_text.hpp"

namespace quillmark {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// The result points into the caller's characters and must not outlive them.
std::string_view AsciiText::trimmed(std::string_view text)
{
    // Text of white space only ends up empty here, and the loop below then does nothing.
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string AsciiText::lowerCased(std::string_view text)
{
    std::string result(text);
    for (auto& c : result) {
        c = lowerCased(c);
    }
    return result;
}

bool AsciiText::startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // An empty prefix matches every text.
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool AsciiText::equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiText::lowerCased(a[i]) != AsciiText::lowerCased(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace quillmark
