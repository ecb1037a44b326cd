#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/byte_buffer.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/date.hpp"
#include "storage/json_fields.hpp"

namespace quillmark {

// The encrypted bookmark archive (".quillmark"): every bookmark with its
// secret, sealed with AES-256-GCM under a key derived from a passphrase.
// Pure: no files, no keychain, no state; safe from any thread.
class ChestCryptoEngine {
public:
    // The plaintext inside the archive.
    struct ChestPayload {
        Date exportedAt;
        std::vector<ConnectionBookmark> bookmarks;
        // Keyed by the bookmark's upper-case UUID text; only non-empty secrets.
        std::map<std::string, std::string> secretsByBookmarkID;

        // Dates as ISO 8601 texts to whole seconds.
        Json toJson() const;
        // Throws RecordDecodingError when the layout is not a payload's.
        static ChestPayload fromJson(const Json& value);

        bool operator==(const ChestPayload&) const = default;
    };

    class ChestCryptoError : public std::exception {
    public:
        enum class Kind {
            unsupportedVersion,
            emptyPassphrase,
            invalidChestFormat,
            decryptionFailed,
        };

        static ChestCryptoError unsupportedVersion(std::int64_t version);
        static ChestCryptoError emptyPassphrase();
        static ChestCryptoError invalidChestFormat();
        static ChestCryptoError decryptionFailed();

        Kind kind() const { return m_kind; }
        // The version read from the file, for unsupportedVersion.
        std::int64_t version() const { return m_version; }
        const std::string& errorDescription() const { return m_description; }
        const char* what() const noexcept override { return m_description.c_str(); }

        bool operator==(const ChestCryptoError& other) const;

    private:
        ChestCryptoError(Kind kind, std::int64_t version);

        Kind m_kind;
        std::int64_t m_version = 0;
        std::string m_description;
    };

    // Fills the buffer with random bytes; asked first for the salt, then for
    // the nonce. Throws when it cannot.
    using RandomSource = std::function<void(std::span<std::uint8_t> buffer)>;

    // The format's constants, described in docs/archive-format.md; changing
    // any of them makes every archive unreadable.
    static constexpr std::int64_t formatVersion = 1;
    static constexpr std::string_view fileExtension = "quillmark";
    static constexpr std::string_view formatTag = "QUILLMARK-AES-GCM";
    static constexpr std::string_view keyDerivationInfo = "QUILLMARK-AES-GCM-CHEST-V1";
    static constexpr std::size_t saltLength = 32;
    static constexpr std::uint32_t stretchingRounds = 10'000;
    static constexpr std::size_t keyLength = 32;
    static constexpr std::size_t nonceLength = 12;
    static constexpr std::size_t tagLength = 16;

    ChestCryptoEngine() = delete;

    // The bytes of an archive file, with salt and nonce from the system's
    // secure generator unless a source is given. Throws ChestCryptoError, or
    // the JSON or OpenSSL error that stopped encoding or sealing.
    static ByteBuffer encrypt(const ChestPayload& payload, const std::string& passphrase);
    static ByteBuffer encrypt(const ChestPayload& payload, const std::string& passphrase,
                              const RandomSource& randomSource);
    // Every failure of the file or the passphrase is a ChestCryptoError.
    static ChestPayload decrypt(const ByteBuffer& chestData, const std::string& passphrase);
};

} // namespace quillmark
