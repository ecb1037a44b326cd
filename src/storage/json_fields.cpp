/*
 * Turns outside text into a JSON tree and reads typed fields from it. Parsing reports bad input as
 * an empty optional, after checking for NUL bytes and deep nesting before the library's parser
 * runs. The field readers test presence and type before they convert, so a bad record ends in
 * RecordDecodingError and not in an exception of the library. Where a value may not be an object,
 * requireObject belongs first: a lookup in anything else finds no key and would be reported as a
 * missing value.
 */
#include "storage/json_fields.hpp"

#include <limits>

#include "storage/record_decoding_error.hpp"

namespace quillmark {

namespace {

// The result refers into object and is valid only as long as that is. Null counts as missing.
const Json& requireValue(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw RecordDecodingError(std::string("missing value for key \"") + key + "\"");
    }
    return *found;
}

// Never returns, which lets callers use the value right after the check without an else branch.
[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw RecordDecodingError(std::string("key \"") + key + "\" is not " + expected);
}

Uuid uuidFromJson(const Json& value, const char* key)
{
    // Tested first because get_ref on a value that is not a string throws the library's own type
    // error.
    if (!value.is_string()) {
        wrongType(key, "a UUID string");
    }
    const auto uuid = Uuid::fromString(value.get_ref<const std::string&>());
    if (!uuid) {
        wrongType(key, "a UUID string");
    }
    return *uuid;
}

// Brackets inside strings do not count; the text need not be valid JSON,
// the parser judges that afterwards.
bool nestsWithin(std::string_view text, std::size_t limit)
{
    // A plain loop with a counter, so the check itself needs no stack however deep the text nests.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // Only the one character after a backslash is skipped. In "a\"[" the escaped quote
            // does not end the string, so the bracket after it is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed: with a limit of 2, "[[" passes and the third bracket of
            // "[[[" fails.
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Surplus closing brackets leave depth at 0; going below would wrap the unsigned
            // counter to a huge value.
            --depth;
        }
    }
    return true;
}

} // namespace

std::optional<Json> JsonFields::parse(std::string_view text)
{
    // JSON has no raw NUL, not even inside a string; the parser would take
    // one as the end of the text and read "0\0x" as 0.
    if (text.find('\0') != std::string_view::npos || !nestsWithin(text, maxNestingDepth)) {
        return std::nullopt;
    }
    // Without exceptions a syntax error and a number out of range (1e400)
    // alike give a discarded value.
    auto json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    return std::optional<Json>(std::move(json)); // moved, never copied: the tree may hold secrets
}

std::optional<Json> JsonFields::parse(std::span<const std::uint8_t> bytes)
{
    // Views the same memory as characters, without a copy.
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const Json& JsonFields::requireObject(const Json& value)
{
    if (!value.is_object()) {
        throw RecordDecodingError("record is not a JSON object");
    }
    // Hands back the same reference, so the check can stand inside another expression.
    return value;
}

std::string JsonFields::requireString(const Json& object, const char* key)
{
    const auto& value = requireValue(object, key);
    if (!value.is_string()) {
        wrongType(key, "a string");
    }
    return value.get<std::string>();
}

std::optional<std::string> JsonFields::optionalString(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    // Only absence and null give nothing; a value of another type is still an error.
    if (!found->is_string()) {
        wrongType(key, "a string");
    }
    return found->get<std::string>();
}

std::int64_t JsonFields::requireInt64(const Json& object, const char* key)
{
    const auto& value = requireValue(object, key);
    // The parser stores integers without a minus sign as unsigned, so only these can exceed the
    // signed range: 9223372036854775808 is one too many and is rejected.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            wrongType(key, "a 64-bit integer");
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    // A number written with a fraction or exponent is refused even when it is whole, such as 1.0.
    // So is an integer too large for 64 bits, which the parser keeps as floating point.
    if (!value.is_number_integer()) {
        wrongType(key, "an integer");
    }
    return value.get<std::int64_t>();
}

bool JsonFields::requireBool(const Json& object, const char* key)
{
    const auto& value = requireValue(object, key);
    if (!value.is_boolean()) {
        wrongType(key, "a Boolean");
    }
    return value.get<bool>();
}

Uuid JsonFields::requireUuid(const Json& object, const char* key)
{
    return uuidFromJson(requireValue(object, key), key);
}

std::vector<Uuid> JsonFields::requireUuidArray(const Json& object, const char* key)
{
    const auto& value = requireValue(object, key);
    if (!value.is_array()) {
        wrongType(key, "an array of UUID strings");
    }
    std::vector<Uuid> uuids;
    uuids.reserve(value.size());
    // One bad element rejects the whole array, and the error names the array's key. Order and
    // duplicates are kept.
    for (const auto& element : value) {
        uuids.push_back(uuidFromJson(element, key));
    }
    return uuids;
}

Date JsonFields::requireDate(const Json& object, const char* key, JsonDateEncoding encoding)
{
    const auto& value = requireValue(object, key);
    if (encoding == JsonDateEncoding::secondsSinceReferenceDate) {
        // Whole numbers are accepted as well as fractions; 0 is the start of 2001 in UTC.
        if (!value.is_number()) {
            wrongType(key, "a number of seconds");
        }
        // Outside input: a moment the ISO 8601 form cannot write would make
        // the bookmark impossible to export and import again.
        const auto date = Date::fromTimeIntervalSinceReferenceDate(value.get<double>());
        if (!date.hasFourDigitYear()) {
            wrongType(key, "a date between the years 0000 and 9999");
        }
        return date;
    }
    if (!value.is_string()) {
        wrongType(key, "an ISO 8601 date");
    }
    const auto date = Date::fromIso8601String(value.get_ref<const std::string&>());
    if (!date) {
        wrongType(key, "an ISO 8601 date");
    }
    return *date;
}

// The counterpart of requireDate. Both sides must use the same encoding, since a number is refused
// where ISO 8601 text is expected and the other way round.
Json JsonFields::encodeDate(const Date& date, JsonDateEncoding encoding)
{
    if (encoding == JsonDateEncoding::secondsSinceReferenceDate) {
        return date.timeIntervalSinceReferenceDate();
    }
    return date.iso8601String();
}

} // namespace quillmark
