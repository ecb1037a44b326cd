/*
 * Checks UTF-8 validation and the two trimming functions against tables of byte strings. Each row
 * is named in a trace, so a failure tells which input caused it. The tests are independent of each
 * other.
 */
#include "storage/unicode_text.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(UnicodeTextTest, ValidatesUTF8)
{
    const struct {
        const char* name;
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "SSH-2.0-OpenSSH_9.2p1", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"a stray continuation byte", "a\x80", false},
        {"a cut sequence", "caf\xC3", false},
        {"overlong form of NUL", "\xC0\x80", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"Latin-1", "caf\xE9", false},
    };
    // The invalid rows cover each way a sequence can break: cut short, stray, overlong, or
    // encoding a value that UTF-8 does not allow.
    for (const auto& [name, text, valid] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isValidUTF8(text), valid);
    }
}

TEST(UnicodeTextTest, TrimsWhitespaceAndNewlines)
{
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {" \t\r\n\v\f", ""},
        {"  host \n", "host"},
        {"\xC2\xA0\xE3\x80\x80host\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", "host"},
        {"in side", "in side"},
        {" \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},
        {"\xFF ", "\xFF"},
        {"\xE2\x80\x8B", "\xE2\x80\x8B"}, // a zero-width space is not white space
    };
    for (const auto& [text, trimmed] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(trimmingWhitespaceAndNewlines(text), trimmed);
    }
    EXPECT_EQ(trimmingSpacesAndTabs(" \t a b\t "), "a b");
    // Newlines do not count here, and they shield the spaces behind them, so the text comes back
    // unchanged.
    EXPECT_EQ(trimmingSpacesAndTabs("\n a \n"), "\n a \n");
    EXPECT_EQ(trimmingSpacesAndTabs(" \t "), "");
}

} // namespace
} // namespace quillmark
