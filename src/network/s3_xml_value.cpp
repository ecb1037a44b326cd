#include "network/s3_xml_value.hpp"

#include <charconv>

#include "storage/ascii_text.hpp"
#include "network/s3_iso8601_date_parser.hpp"

namespace quillmark {

std::int64_t S3XMLValue::integer(std::string_view text)
{
    text = AsciiText::trimmed(text);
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
    return AsciiText::equalsIgnoringCase(AsciiText::trimmed(text), "true");
}

std::optional<Date> S3XMLValue::date(std::string_view text)
{
    return S3ISO8601DateParser::parse(AsciiText::trimmed(text));
}

} // namespace quillmark
