/*
 * Turns a payload of bookmarks and secrets into a passphrase-encrypted JSON envelope and back.
 * Encrypting draws a salt, derives a key from it and the passphrase, serialises the payload, draws
 * a nonce and seals the bytes with AES-256-GCM. Decrypting checks the envelope's format, version
 * and Base64 before it derives the key, then opens the box and parses the plaintext. Key and
 * serialised plaintext travel in WipingBytes, and a guard wipes the strings of the JSON trees
 * between. OpenSSL failures reach the caller when sealing but become decryptionFailed when
 * reading.
 */
#include "workspace/chest_crypto_engine.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "storage/base64.hpp"
#include "storage/json_date_encoding.hpp"
#include "storage/record_decoding_error.hpp"
#include "storage/unicode_text.hpp"
#include "workspace/wiping_allocator.hpp"

namespace quillmark {

namespace {

using ChestPayload = ChestCryptoEngine::ChestPayload;
using ChestCryptoError = ChestCryptoEngine::ChestCryptoError;

constexpr auto formatTag = ChestCryptoEngine::formatTag;
constexpr auto keyDerivationInfo = ChestCryptoEngine::keyDerivationInfo;
// This text goes into the key derivation, so changing it gives other keys and existing chests no
// longer open. The assertion catches a change of length, not one of wording.
static_assert(keyDerivationInfo.size() == 26);
constexpr auto saltLength = ChestCryptoEngine::saltLength;
constexpr auto nonceLength = ChestCryptoEngine::nonceLength;
constexpr auto tagLength = ChestCryptoEngine::tagLength;
constexpr auto stretchingRounds = ChestCryptoEngine::stretchingRounds;
constexpr std::size_t sha256Length = 32;
// EVP takes int lengths; larger payloads go through in pieces.
constexpr std::size_t cipherChunk = std::size_t{1} << 30;

// An OpenSSL call that should not fail did; only sealing lets it reach the caller.
class CryptoLibraryError : public std::runtime_error {
public:
    explicit CryptoLibraryError(const std::string& what) : std::runtime_error(what) {}
};

// Takes the earliest entry from OpenSSL's error queue and empties the rest, so that leftovers are
// not blamed on a later call.
[[noreturn]] void throwCryptoLibraryError(const char* step)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string detail = "unknown error";
    // Zero means the queue was empty, as when a caller's own length check failed rather than
    // OpenSSL.
    if (code != 0) {
        std::array<char, 256> text{};
        ERR_error_string_n(code, text.data(), text.size());
        detail = text.data();
    }
    throw CryptoLibraryError(std::string(step) + " failed: " + detail);
}

void systemRandom(std::span<std::uint8_t> buffer)
{
    // RAND_bytes takes an int, so a buffer beyond INT_MAX is refused before the cast could cut its
    // length short.
    if (buffer.size() > static_cast<std::size_t>(INT_MAX) ||
        RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        throwCryptoLibraryError("Random generator");
    }
}

// Deleters for the unique_ptr aliases below: the OpenSSL objects are freed on each way out,
// exceptions included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KdfFree {
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
using DigestContextPtr = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
using KdfPtr = std::unique_ptr<EVP_KDF, KdfFree>;
using KdfContextPtr = std::unique_ptr<EVP_KDF_CTX, KdfContextFree>;

// True when nothing is left of the text once white space and line breaks
// are trimmed from both ends, that is when it holds nothing else.
bool isBlank(std::string_view text)
{
    return trimmedWhitespaceAndNewlines(text).empty();
}

// Walks the tree with a list of its own rather than the call stack, so no
// depth of nesting can overflow it.
void wipeStrings(Json& root)
{
    // The pointers stay valid during the walk because wiping changes characters only, never the
    // shape of the tree. The order of visits does not matter.
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
        Json& value = *pending.back();
        pending.pop_back();
        if (value.is_string()) {
            auto& text = value.get_ref<std::string&>();
            wipeBytes(text.data(), text.size());
        } else if (value.is_structured()) {
            for (auto& element : value) {
                pending.push_back(&element);
            }
        }
    }
}

// Wipes the strings of a JSON tree that holds secrets when it goes away.
class JsonWipeGuard {
public:
    explicit JsonWipeGuard(Json& json) : m_json(json) {}
    ~JsonWipeGuard() { wipeStrings(m_json); }
    JsonWipeGuard(const JsonWipeGuard&) = delete;
    JsonWipeGuard& operator=(const JsonWipeGuard&) = delete;

private:
    // Only a reference, so the guard must be declared after the JSON it wipes: locals are
    // destroyed in reverse order, and the strings are then wiped while they still exist.
    Json& m_json;
};

// Collects serialised JSON straight into wiping memory, so no growing
// std::string leaves pieces of the plaintext behind.
class WipingOutputBuffer : public std::streambuf {
public:
    explicit WipingOutputBuffer(WipingBytes& bytes) : m_bytes(bytes) {}

protected:
    // No put area is ever set, so single characters arrive here and longer runs in xsputn, and
    // nothing waits in a buffer to be flushed.
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof())) {
            m_bytes.push_back(static_cast<std::uint8_t>(traits_type::to_char_type(character)));
        }
        // Any value but eof tells the stream that the write succeeded, even when eof itself was
        // passed in.
        return traits_type::not_eof(character);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        // Either the whole run is appended or insert throws, so reporting the full count is right.
        m_bytes.insert(m_bytes.end(), text, text + count);
        return count;
    }

private:
    WipingBytes& m_bytes;
};

WipingBytes encodePayload(const ChestPayload& payload)
{
    Json json = payload.toJson();
    // The tree holds its own copies of the secrets. The guard wipes them on return and also when
    // the output below throws; the caller's payload is left alone.
    const JsonWipeGuard guard(json);
    WipingBytes plaintext;
    WipingOutputBuffer buffer(plaintext);
    std::ostream stream(&buffer);
    // A failure inside the buffer (out of memory) must not pass as a short payload.
    stream.exceptions(std::ios::badbit | std::ios::failbit);
    stream << json; // throws on text that is not UTF-8
    return plaintext;
}

// Plaintext that passed the tag check but is no JSON, or lacks a field, is reported just like a
// wrong passphrase.
ChestPayload decodePayload(const WipingBytes& plaintext)
{
    auto json = JsonFields::parse(plaintext);
    if (!json) {
        throw ChestCryptoError::decryptionFailed();
    }
    // Stands after the check above because there is no tree to refer to when parsing failed.
    const JsonWipeGuard guard(*json);
    try {
        return ChestPayload::fromJson(*json);
    } catch (const RecordDecodingError&) {
        throw ChestCryptoError::decryptionFailed();
    } catch (const Json::exception&) {
        throw ChestCryptoError::decryptionFailed();
    }
}

// HMAC-SHA256(passphrase, salt), stretched by 10,000 rounds of SHA-256 over
// the running hash and a big-endian round counter, then HKDF-SHA256.
WipingBytes deriveKey(std::string_view passphrase, std::span<const std::uint8_t> salt)
{
    // The running hash followed by room for the counter.
    WipingBytes block(sha256Length + 4);
    // The passphrase is the HMAC key and the salt is the message. The result fills the first 32
    // bytes of the block and leaves the last four to the counter.
    std::size_t macLength = 0;
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, passphrase.data(), passphrase.size(), salt.data(),
                  salt.size(), block.data(), sha256Length, &macLength) == nullptr ||
        macLength != sha256Length) {
        throwCryptoLibraryError("HMAC-SHA256");
    }

    const DigestContextPtr digest(EVP_MD_CTX_new());
    if (!digest) {
        throwCryptoLibraryError("SHA-256");
    }
    for (std::uint32_t round = 0; round < stretchingRounds; ++round) {
        // Each cast keeps the low eight bits after the shift: round 258 (0x0102) writes 0, 0, 1,
        // 2.
        block[sha256Length] = static_cast<std::uint8_t>(round >> 24);
        block[sha256Length + 1] = static_cast<std::uint8_t>(round >> 16);
        block[sha256Length + 2] = static_cast<std::uint8_t>(round >> 8);
        block[sha256Length + 3] = static_cast<std::uint8_t>(round);
        unsigned int digestLength = 0;
        // Hashes all 36 bytes and puts the digest over the first 32, ready for the next round. The
        // input has been absorbed before the digest is written, so one block serves for both, and
        // the new init resets the shared context.
        if (EVP_DigestInit_ex2(digest.get(), EVP_sha256(), nullptr) != 1 ||
            EVP_DigestUpdate(digest.get(), block.data(), block.size()) != 1 ||
            EVP_DigestFinal_ex(digest.get(), block.data(), &digestLength) != 1 || digestLength != sha256Length) {
            throwCryptoLibraryError("SHA-256");
        }
    }

    // OpenSSL's HKDF fails on an empty salt (a null buffer). HashLen zero
    // bytes are the same HMAC key, short keys being zero-padded, and are
    // what RFC 5869 uses when there is no salt.
    const std::array<std::uint8_t, sha256Length> zeroSalt{};
    const auto hkdfSalt = salt.empty() ? std::span<const std::uint8_t>(zeroSalt) : salt;
    const KdfPtr kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    // A failed fetch carries on as a null context, so the check below covers both steps.
    const KdfContextPtr context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    if (!context) {
        throwCryptoLibraryError("HKDF-SHA256");
    }
    char digestName[] = "SHA256";
    // The parameters hold pointers, not copies, so the block, salt and name must live until the
    // derive call. Only the 32 hash bytes are the key; the counter stays out. Length 0 for the
    // digest name means it is measured up to its terminator. The casts are there because
    // OSSL_PARAM takes non-const pointers, though these inputs are only read.
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, block.data(), sha256Length),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(hkdfSalt.data()),
                                          hkdfSalt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(keyDerivationInfo.data()),
                                          keyDerivationInfo.size()),
        OSSL_PARAM_construct_end(),
    };
    // AES-256 reads 32 bytes from the key pointer without being told a length, so keyLength must
    // not be less.
    WipingBytes key(ChestCryptoEngine::keyLength);
    if (EVP_KDF_derive(context.get(), key.data(), key.size(), parameters) != 1) {
        throwCryptoLibraryError("HKDF-SHA256");
    }
    return key;
}

// Runs the cipher over the input in pieces EVP can take, writing the same
// number of bytes (GCM is a stream mode).
void runCipher(EVP_CIPHER_CTX* context, std::span<const std::uint8_t> input, std::uint8_t* output, bool encrypting)
{
    // An input of 2.5 GiB goes through as 1, 1 and 0.5 GiB. An empty input makes no call, and the
    // caller's final step then works on the tag alone.
    for (std::size_t offset = 0; offset < input.size(); offset += cipherChunk) {
        const int length = static_cast<int>(std::min(cipherChunk, input.size() - offset));
        int written = 0;
        const int ok = encrypting
                           ? EVP_EncryptUpdate(context, output + offset, &written, input.data() + offset, length)
                           : EVP_DecryptUpdate(context, output + offset, &written, input.data() + offset, length);
        // Input and output share one offset, so a piece that came out shorter would put the
        // following ones in the wrong place.
        if (ok != 1 || written != length) {
            throwCryptoLibraryError("AES-256-GCM");
        }
    }
}

// The sealed box in its combined form: nonce, ciphertext, tag.
ByteBuffer seal(const WipingBytes& key, std::span<const std::uint8_t> nonce, const WipingBytes& plaintext)
{
    // Sized once for all three parts. With a 12-byte nonce and a 16-byte tag, 100 bytes of
    // plaintext make 128: the ciphertext starts at 12 and the tag at 112.
    ByteBuffer combined(nonce.size() + plaintext.size() + tagLength);
    std::copy(nonce.begin(), nonce.end(), combined.begin());
    const CipherContextPtr context(EVP_CIPHER_CTX_new());
    // No nonce length is passed, so GCM's default of 12 bytes applies here and in open, and
    // nonceLength has to agree with it.
    if (!context || EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
        throwCryptoLibraryError("AES-256-GCM");
    }
    runCipher(context.get(), plaintext, combined.data() + nonce.size(), true);
    std::array<std::uint8_t, 16> finalBlock{};
    int finalLength = 0;
    // For GCM the final call yields no bytes but completes the tag, which can only be fetched
    // afterwards.
    if (EVP_EncryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1 || finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagLength),
                            combined.data() + nonce.size() + plaintext.size()) != 1) {
        throwCryptoLibraryError("AES-256-GCM");
    }
    return combined;
}

// Opens a combined sealed box; any changed byte fails the tag check.
WipingBytes open(const WipingBytes& key, std::span<const std::uint8_t> combined)
{
    // Without this check the subtraction below would wrap around for a short box. A box of exactly
    // nonce and tag passes and holds an empty plaintext.
    if (combined.size() < nonceLength + tagLength) {
        throw ChestCryptoError::decryptionFailed();
    }
    const auto nonce = combined.first(nonceLength);
    const auto ciphertext = combined.subspan(nonceLength, combined.size() - nonceLength - tagLength);
    // Copied because EVP_CIPHER_CTX_ctrl wants a non-const pointer and the box is read-only.
    std::array<std::uint8_t, tagLength> tag{};
    std::copy(combined.end() - tagLength, combined.end(), tag.begin());

    const CipherContextPtr context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1) {
        throwCryptoLibraryError("AES-256-GCM");
    }
    WipingBytes plaintext(ciphertext.size());
    // The bytes written here are not yet authenticated; nothing may use them until the final call
    // has accepted the tag.
    runCipher(context.get(), ciphertext, plaintext.data(), false);
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagLength), tag.data()) != 1) {
        throwCryptoLibraryError("AES-256-GCM");
    }
    std::array<std::uint8_t, 16> finalBlock{};
    int finalLength = 0;
    // This compares the tag, which must have been set before. A wrong passphrase and altered data
    // look the same here, hence one error for both.
    if (EVP_DecryptFinal_ex(context.get(), finalBlock.data(), &finalLength) != 1) {
        throw ChestCryptoError::decryptionFailed();
    }
    return plaintext;
}

// The outer JSON stays unencrypted, so that format and version can be judged and the salt found
// before there is a key.
struct EncryptedEnvelope {
    std::string format;
    std::int64_t version = 0;
    std::string saltBase64;
    std::string combinedBase64;
};

EncryptedEnvelope readEnvelope(const ByteBuffer& chestData)
{
    const auto json = JsonFields::parse(chestData);
    if (!json) {
        throw ChestCryptoError::invalidChestFormat();
    }
    // Only the presence and type of the fields are checked here. Their values are left to decrypt,
    // which can tell a foreign file from a chest of another version.
    try {
        const auto& object = JsonFields::requireObject(*json);
        return EncryptedEnvelope{
            .format = JsonFields::requireString(object, "format"),
            .version = JsonFields::requireInt64(object, "version"),
            .saltBase64 = JsonFields::requireString(object, "saltBase64"),
            .combinedBase64 = JsonFields::requireString(object, "combinedBase64"),
        };
    } catch (const RecordDecodingError&) {
        throw ChestCryptoError::invalidChestFormat();
    }
}

// The version appears in the text of unsupportedVersion alone; the other kinds ignore it.
std::string describe(ChestCryptoError::Kind kind, std::int64_t version)
{
    using Kind = ChestCryptoError::Kind;
    switch (kind) {
    case Kind::unsupportedVersion:
        return "Unsupported chest format version " + std::to_string(version) + ".";
    case Kind::emptyPassphrase:
        return "A non-empty passphrase is required to encrypt or decrypt a .quillmark chest.";
    case Kind::invalidChestFormat:
        return "The selected file is not a valid Quillmark encrypted chest.";
    case Kind::decryptionFailed:
        return "Decryption failed. Check your passphrase or verify the file was not modified.";
    }
    // Reached only by a value that matches no case.
    return {};
}

// A null counts as missing. The result refers into the object, which must outlive it.
const Json& requireMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        throw RecordDecodingError(std::string("missing value for key \"") + key + "\"");
    }
    return *found;
}

} // namespace

Json ChestCryptoEngine::ChestPayload::toJson() const
{
    Json object = Json::object();
    object["exportedAt"] = JsonFields::encodeDate(exportedAt, JsonDateEncoding::iso8601);
    // Made as an explicit array, and the secrets below as an object, because a default Json is
    // null: a payload with no entries would then be refused by fromJson.
    Json bookmarkList = Json::array();
    for (const auto& bookmark : bookmarks) {
        bookmarkList.push_back(bookmark.toJson(JsonDateEncoding::iso8601));
    }
    object["bookmarks"] = std::move(bookmarkList);
    Json secrets = Json::object();
    for (const auto& [bookmarkID, secret] : secretsByBookmarkID) {
        // Copies the secret into the tree, which does not wipe itself; encodePayload puts a guard
        // on it for that.
        secrets[bookmarkID] = secret;
    }
    object["secretsByBookmarkID"] = std::move(secrets);
    return object;
}

ChestCryptoEngine::ChestPayload ChestCryptoEngine::ChestPayload::fromJson(const Json& value)
{
    const auto& object = JsonFields::requireObject(value);
    ChestPayload payload;
    // The date encoding must match the one in toJson, here and for the bookmarks, or written
    // chests would not read back.
    payload.exportedAt = JsonFields::requireDate(object, "exportedAt", JsonDateEncoding::iso8601);

    const auto& bookmarkList = requireMember(object, "bookmarks");
    if (!bookmarkList.is_array()) {
        throw RecordDecodingError("key \"bookmarks\" is not an array");
    }
    payload.bookmarks.reserve(bookmarkList.size());
    // One element that cannot be read ends the whole call by exception, so no partial payload is
    // returned.
    for (const auto& element : bookmarkList) {
        payload.bookmarks.push_back(ConnectionBookmark::fromJson(element, JsonDateEncoding::iso8601));
    }

    const auto& secrets = requireMember(object, "secretsByBookmarkID");
    if (!secrets.is_object()) {
        throw RecordDecodingError("key \"secretsByBookmarkID\" is not an object");
    }
    // The IDs are not compared with the bookmarks above; a secret without a bookmark is kept.
    for (const auto& [bookmarkID, secret] : secrets.items()) {
        if (!secret.is_string()) {
            throw RecordDecodingError("a secret of \"secretsByBookmarkID\" is not a string");
        }
        // get_ref reads the string in place, where get would make a temporary copy that nothing
        // wipes.
        payload.secretsByBookmarkID.emplace(bookmarkID, secret.get_ref<const std::string&>());
    }
    return payload;
}

// The text is built from the parameters, not the members, so it does not depend on the order in
// which the members are initialised.
ChestCryptoEngine::ChestCryptoError::ChestCryptoError(Kind kind, std::int64_t version)
    : m_kind(kind), m_version(version), m_description(describe(kind, version))
{
}

ChestCryptoEngine::ChestCryptoError ChestCryptoEngine::ChestCryptoError::unsupportedVersion(std::int64_t version)
{
    return {Kind::unsupportedVersion, version};
}

ChestCryptoEngine::ChestCryptoError ChestCryptoEngine::ChestCryptoError::emptyPassphrase()
{
    return {Kind::emptyPassphrase, 0};
}

ChestCryptoEngine::ChestCryptoError ChestCryptoEngine::ChestCryptoError::invalidChestFormat()
{
    return {Kind::invalidChestFormat, 0};
}

ChestCryptoEngine::ChestCryptoError ChestCryptoEngine::ChestCryptoError::decryptionFailed()
{
    return {Kind::decryptionFailed, 0};
}

// The factories give version 0 to all kinds but unsupportedVersion, so those compare by kind
// alone, while unsupported versions 2 and 3 are different errors.
bool ChestCryptoEngine::ChestCryptoError::operator==(const ChestCryptoError& other) const
{
    return m_kind == other.m_kind && m_version == other.m_version;
}

ByteBuffer ChestCryptoEngine::encrypt(const ChestPayload& payload, const std::string& passphrase)
{
    return encrypt(payload, passphrase, RandomSource(&systemRandom));
}

ByteBuffer ChestCryptoEngine::encrypt(const ChestPayload& payload, const std::string& passphrase,
                                      const RandomSource& randomSource)
{
    // Trimming only decides whether to refuse. The key is derived from the passphrase as given, so
    // a leading space makes a different key.
    if (isBlank(passphrase)) {
        throw ChestCryptoError::emptyPassphrase();
    }
    ByteBuffer salt(saltLength);
    // The source is asked for the salt first and the nonce second; one that replays fixed bytes
    // depends on this order.
    randomSource(salt);
    const auto key = deriveKey(passphrase, salt);
    const auto plaintext = encodePayload(payload);
    ByteBuffer nonce(nonceLength);
    // GCM must not meet the same nonce twice under one key. A fresh salt already changes the key
    // with each call, and the nonce is drawn anew as well.
    randomSource(nonce);
    const auto combined = seal(key, nonce, plaintext);

    // Keys in ascending order.
    Json envelope = Json::object();
    envelope["combinedBase64"] = Base64::encode(combined);
    envelope["format"] = std::string(formatTag);
    envelope["saltBase64"] = Base64::encode(salt);
    envelope["version"] = formatVersion;
    // The payload is in here only in sealed form, so this text needs no wiping memory.
    const auto text = envelope.dump(2);
    return ByteBuffer(text.begin(), text.end());
}

ChestCryptoEngine::ChestPayload ChestCryptoEngine::decrypt(const ByteBuffer& chestData, const std::string& passphrase)
{
    if (isBlank(passphrase)) {
        throw ChestCryptoError::emptyPassphrase();
    }
    const auto envelope = readEnvelope(chestData);
    // Format comes before version, since the version number of some other kind of file means
    // nothing here.
    if (envelope.format != formatTag) {
        throw ChestCryptoError::invalidChestFormat();
    }
    // Lower and higher versions are refused alike, before any key is derived.
    if (envelope.version != formatVersion) {
        throw ChestCryptoError::unsupportedVersion(envelope.version);
    }
    const auto salt = Base64::decode(envelope.saltBase64);
    if (!salt) {
        throw ChestCryptoError::invalidChestFormat();
    }
    // Text that is not Base64 is a format error, but a box that decodes and is too short fails in
    // open as decryptionFailed.
    const auto combined = Base64::decode(envelope.combinedBase64);
    if (!combined) {
        throw ChestCryptoError::invalidChestFormat();
    }
    // ChestCryptoError from open and decodePayload passes through unchanged; only library failures
    // are translated.
    try {
        const auto key = deriveKey(passphrase, *salt);
        return decodePayload(open(key, *combined));
    } catch (const CryptoLibraryError&) {
        // Reading reports nothing but its own four failures.
        throw ChestCryptoError::decryptionFailed();
    }
}

} // namespace quillmark
