#include "storage/json_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

std::string nested(std::size_t depth, char open, char close, const std::string& inner = "")
{
    return std::string(depth, open) + inner + std::string(depth, close);
}

std::string nestedObjects(std::size_t depth)
{
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    return text + "1" + std::string(depth, '}');
}

TEST(JsonFieldsParse, RefusesWhatCannotBeReadSafely)
{
    const auto limit = JsonFields::maxNestingDepth;
    const std::pair<std::string, bool> cases[] = {
        {R"({"a":[1,{"b":"c"}]})", true},
        {nested(limit, '[', ']'), true},
        {nestedObjects(limit), true},
        {nested(limit + 1, '[', ']'), false},
        {nestedObjects(limit + 1), false},
        {nested(100'000, '[', ']'), false},
        {nestedObjects(100'000), false},
        // Brackets inside strings, escaped quotes included, are text.
        {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
        // Numbers out of range and broken text.
        {"1e400", false},
        {"[-1e400]", false},
        {R"({"build": 1e400})", false},
        {"", false},
        {"[1,", false},
        {"not json", false},
        // A NUL byte ends nothing: the text after it makes the whole text no JSON.
        {std::string("0\0x", 3), false},
        {std::string("{\"a\":1}\0<html>", 14), false},
        {std::string("[\"a\0b\"]", 7), false},
        {std::string("1\0", 2), false},
    };
    for (const auto& [text, readable] : cases) {
        EXPECT_EQ(JsonFields::parse(text).has_value(), readable) << text.substr(0, 60);
    }
}

} // namespace
} // namespace quillmark
