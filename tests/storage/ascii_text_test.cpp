/*
 * Checks that trimming and case-insensitive comparison touch ASCII characters only and that inner
 * spaces stay.
 */
#include "storage/ascii_text.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(AsciiText, TrimsAndComparesOnlyAscii)
{
    EXPECT_EQ(AsciiText::trimmed(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(AsciiText::trimmed("   "), "");
    // A no-break space is not white space on the wire.
    EXPECT_EQ(AsciiText::trimmed("\u00a0x"), "\u00a0x");

    EXPECT_TRUE(AsciiText::equalsIgnoringCase("TrUe", "true"));
    EXPECT_FALSE(AsciiText::equalsIgnoringCase("true ", "true"));
    // Only A to Z are folded, so the accented capital and its small form stay different.
    EXPECT_FALSE(AsciiText::equalsIgnoringCase("\u00c9", "\u00e9"));
    EXPECT_TRUE(AsciiText::startsWithIgnoringCase("HTTPS://h", "https://"));
    // A text shorter than the prefix never matches.
    EXPECT_FALSE(AsciiText::startsWithIgnoringCase("http", "https://"));
}

} // namespace
} // namespace quillmark
