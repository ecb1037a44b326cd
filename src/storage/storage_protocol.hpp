#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmark {

// The kind of a saved connection. Its raw value is at once the shown name and
// the value stored in JSON. The per-kind facts live in one table (see .cpp).
class StorageProtocol {
public:
    enum Kind {
        cloudflareR2,
        awsS3,
        backblazeB2,
        digitalOceanSpaces,
        minIO,
        wasabi,
        webDAV,
        sftp,
        local,
        demoSandbox,
    };
    static constexpr std::size_t caseCount = 10;

    constexpr StorageProtocol(Kind kind) : m_kind(kind) {}

    static const std::array<StorageProtocol, caseCount>& allCases();
    // Exact, case-sensitive match of a raw value.
    static std::optional<StorageProtocol> fromRawValue(std::string_view rawValue);

    // For switches over the kinds.
    constexpr Kind kind() const { return m_kind; }

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view systemImage() const;
    std::string_view defaultRegion() const;
    std::string_view defaultEndpointHint() const;
    bool isS3Compatible() const;
    bool supportsPresignedURL() const;

    constexpr bool operator==(const StorageProtocol&) const = default;

private:
    Kind m_kind;
};

} // namespace quillmark
