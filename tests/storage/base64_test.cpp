/*
 * Checks Base64 in both directions: known pairs, a round trip over all byte values, and texts that
 * decode must answer with no value. Decoding is strict, so one byte sequence has exactly one
 * accepted text.
 */
#include "storage/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

ByteBuffer bytesOf(std::string_view text)
{
    return ByteBuffer(text.begin(), text.end());
}

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64::encode(bytesOf(plain)), encoded);
        EXPECT_EQ(Base64::decode(encoded), bytesOf(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValueWithTheStandardAlphabet)
{
    ByteBuffer bytes;
    // Counting down puts 255, 254, 253 first, whose leading six bits are 63, written as '/'. The
    // 256 bytes leave one over after 85 groups of three, so padding is covered too.
    for (int value = 255; value >= 0; --value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    const auto text = Base64::encode(bytes);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(Base64::decode(text), bytes);
}

TEST(Base64, RefusesEverythingButTheCanonicalForm)
{
    // In "Zh==" the 'h' is 33, binary 100001, and its last four bits belong to no byte. They must
    // be zero, as in "Zg==".
    const char* refused[] = {
        "Zg",         // padding left out
        "Zg=",        // padding cut short
        "Zm9vYg==\n", // trailing line break
        "Zm9v\nYmFy", // line break inside
        "Zm9v YmFy",  // space
        " Zm9vYmFy",  // leading space
        "Zm9vYmF-",   // URL-safe alphabet
        "Zm9vYmF_",   //
        "Zg==Zm8=",   // padding in the middle
        "Z===",       // too much padding
        "====",       //
        "Zh==",       // unused bits set
        "Zm9=",       //
        "Zm9v*mFy",   // not in any alphabet
    };
    for (const auto* text : refused) {
        EXPECT_FALSE(Base64::decode(text).has_value()) << '"' << text << '"';
    }
    // The explicit length keeps the NUL inside the view; without it the text would end at the
    // valid "Zm9v".
    EXPECT_FALSE(Base64::decode(std::string_view("Zm9v\0mFy", 8)).has_value());
}

} // namespace
} // namespace quillmark
