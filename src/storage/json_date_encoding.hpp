#pragma once

namespace quillmark {

// The two forms in which records write their dates: the defaults store keeps
// a JSON number of seconds since 2001-01-01 UTC (fraction included), the
// encrypted archive an ISO 8601 text to whole seconds.
enum class JsonDateEncoding {
    secondsSinceReferenceDate,
    iso8601,
};

} // namespace quillmark
