#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/byte_buffer.hpp"

namespace quillmark {

// Standard Base64 (RFC 4648 alphabet with "+" and "/"), always padded with
// "=", never broken into lines.
class Base64 {
public:
    static std::string encode(std::span<const std::uint8_t> bytes);
    // Only the exact form encode() writes is read: a length that is a multiple
    // of four, padding present and only at the end, unused bits zero, and no
    // other character (no line break, no space). Anything else gives nothing.
    static std::optional<ByteBuffer> decode(std::string_view text);
};

} // namespace quillmark
