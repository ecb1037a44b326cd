#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

// Byte counts as a file browser shows them: decimal units (1 KB = 1000
// bytes), whole kilobytes, one decimal for megabytes, two from gigabytes on,
// trailing zeros dropped; "Zero KB", "1 byte", "N bytes".
class ByteCountFormatter {
public:
    static std::string fileStyle(std::int64_t byteCount);
};

} // namespace quillmark
