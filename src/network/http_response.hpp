#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/byte_buffer.hpp"

namespace quillmark {

struct HttpResponse {
    long statusCode = 0;
    // Header names in lower case, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    ByteBuffer body;

    std::optional<std::string> header(std::string_view lowerCaseName) const;
    // The first bytes of the body as text, for error messages.
    std::string bodyPrefix(std::size_t maxBytes) const;
};

} // namespace quillmark
