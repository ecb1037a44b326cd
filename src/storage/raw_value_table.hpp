#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quillmark {

// The shown words of an enumeration, one row per case, and the exact,
// case-sensitive way back from a word to its case.
template <typename Enum, std::size_t Count> class RawValueTable {
public:
    constexpr explicit RawValueTable(std::array<std::pair<Enum, std::string_view>, Count> rows) : m_rows(rows) {}

    constexpr std::string_view rawValue(Enum value) const
    {
        for (const auto& [candidate, word] : m_rows) {
            if (candidate == value) {
                return word;
            }
        }
        return {};
    }

    constexpr std::optional<Enum> fromRawValue(std::string_view word) const
    {
        for (const auto& [candidate, candidateWord] : m_rows) {
            if (candidateWord == word) {
                return candidate;
            }
        }
        return std::nullopt;
    }

private:
    std::array<std::pair<Enum, std::string_view>, Count> m_rows;
};

} // namespace quillmark
