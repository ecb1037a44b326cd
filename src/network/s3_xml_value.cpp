#include "network/s3_xml_value.hpp"

#include <charconv>

#include "network/s3_iso8601_date_parser.hpp"

namespace quillmark {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

std::string_view S3XMLValue::trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::int64_t S3XMLValue::integer(std::string_view text)
{
    text = trimmed(text);
    // from_chars takes "-" but not "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return 0;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return 0;
    }
    return value;
}

bool S3XMLValue::boolean(std::string_view text)
{
    text = trimmed(text);
    constexpr std::string_view truth = "true";
    if (text.size() != truth.size()) {
        return false;
    }
    for (std::size_t i = 0; i < truth.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        if (lower != truth[i]) {
            return false;
        }
    }
    return true;
}

std::optional<Date> S3XMLValue::date(std::string_view text)
{
    return S3ISO8601DateParser::parse(trimmed(text));
}

} // namespace quillmark
