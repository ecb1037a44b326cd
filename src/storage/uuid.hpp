#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A 128-bit identifier. Its text is the canonical hyphenated form in
// upper-case hexadecimal; either case is read.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

    static Uuid generate();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string uuidString() const;
    const Bytes& bytes() const { return m_bytes; }

    constexpr auto operator<=>(const Uuid&) const = default;

private:
    Bytes m_bytes{};
};

} // namespace quillmark

template <> struct std::hash<quillmark::Uuid> {
    std::size_t operator()(const quillmark::Uuid& uuid) const noexcept;
};
