#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/date.hpp"
#include "storage/json_date_encoding.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

// Records keep their keys in the order they are written.
using Json = nlohmann::ordered_json;

// Strict readers and writers for the fields of stored records. Every reader
// throws RecordDecodingError naming the key when it is missing, null or of
// the wrong type.
class JsonFields {
public:
    // The deepest nesting of arrays and objects taken from outside. Stored
    // records are a few levels deep, and every walk over a parsed tree
    // (copying, writing, wiping) recurses once per level.
    static constexpr std::size_t maxNestingDepth = 256;

    // Parses JSON read from outside (files, the settings store, the network).
    // Nothing when the text is not JSON, holds a number out of range or nests
    // deeper than maxNestingDepth; never throws a JSON error.
    static std::optional<Json> parse(std::string_view text);
    static std::optional<Json> parse(std::span<const std::uint8_t> bytes);

    static const Json& requireObject(const Json& value);
    static std::string requireString(const Json& object, const char* key);
    static std::optional<std::string> optionalString(const Json& object, const char* key);
    static std::int64_t requireInt64(const Json& object, const char* key);
    static bool requireBool(const Json& object, const char* key);
    static Uuid requireUuid(const Json& object, const char* key);
    static std::vector<Uuid> requireUuidArray(const Json& object, const char* key);
    static Date requireDate(const Json& object, const char* key, JsonDateEncoding encoding);

    static Json encodeDate(const Date& date, JsonDateEncoding encoding);
};

} // namespace quillmark
