/*
 * Trims each value and hands it to the matching reader, so indentation around it does no harm.
 */
#include "network/s3_xml_value.hpp"

#include <charconv>

#include "network/s3_iso8601_date_parser.hpp"
#include "storage/ascii_text.hpp"
#include "storage/decimal_integer.hpp"

namespace quillmark {

std::int64_t S3XMLValue::integer(std::string_view text)
{
    // A caller cannot tell unreadable text from a real 0.
    return parseDecimalInteger(AsciiText::trimmed(text)).value_or(0);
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
