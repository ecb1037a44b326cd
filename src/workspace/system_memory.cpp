/*
 * Reads the whole memory report as text and scans it line by line for one entry, whose kibibytes
 * become bytes.
 */
#include "workspace/system_memory.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "network/ascii_text.hpp"
#include "workspace/decimal_integer.hpp"

namespace quillmark {

std::optional<std::int64_t> SystemMemory::availableBytes()
{
    std::ifstream file(memInfoPath);
    if (!file) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return parseMemAvailable(text);
}

std::optional<std::int64_t> SystemMemory::parseMemAvailable(std::string_view memInfo)
{
    constexpr std::string_view key = "MemAvailable:";
    // The kernel writes the unit "kB" and means 1024 bytes.
    constexpr std::string_view unit = " kB";
    std::size_t lineStart = 0;
    while (lineStart < memInfo.size()) {
        const auto lineEnd = std::min(memInfo.find('\n', lineStart), memInfo.size());
        const auto line = memInfo.substr(lineStart, lineEnd - lineStart);
        // Moved on before the checks so that continue cannot loop on the same line; a last line
        // without a newline ends the loop too.
        lineStart = lineEnd + 1;
        if (!line.starts_with(key) || !line.ends_with(unit)) {
            continue;
        }
        const auto kibibytes =
            parseDecimalInteger(AsciiText::trimmed(line.substr(key.size(), line.size() - key.size() - unit.size())));
        // The limit is tested before multiplying, so the product cannot overflow; 11712 kB gives
        // 11,993,088 bytes.
        if (!kibibytes || *kibibytes < 0 || *kibibytes > std::numeric_limits<std::int64_t>::max() / 1024) {
            return std::nullopt;
        }
        return *kibibytes * 1024;
    }
    return std::nullopt;
}

} // namespace quillmark
