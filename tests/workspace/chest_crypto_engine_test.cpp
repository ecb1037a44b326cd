/*
 * Holds the chest format to a fixed archive, to its documentation and to its error rules.
 * Known-answer tests compare the engine with fixture files and with docs/archive-format.md, round
 * trips encrypt and decrypt in one go, and the error tests damage one part of a valid envelope and
 * name the error expected. Most damage starts from knownEnvelope(), so a refusal can be put down
 * to the one change made. The errors also pin the order of checks: passphrase, then format tag,
 * then version, then Base64, then decryption.
 */
#include "workspace/chest_crypto_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>

#include "storage/base64.hpp"
#include "support/bookmark_builder.hpp"

namespace quillmark {

// Failures show the payload as its JSON.
void PrintTo(const ChestCryptoEngine::ChestPayload& payload, std::ostream* stream)
{
    *stream << payload.toJson().dump();
}

namespace {

using ChestPayload = ChestCryptoEngine::ChestPayload;
using ChestCryptoError = ChestCryptoEngine::ChestCryptoError;

// The fixtures come from tests/fixtures/chest/make_fixtures.py, an
// implementation of the format independent of ours.
const std::string fixturePassphrase = " Grüße, Zürich! ";

// Throws on a file that can't be opened, so the test fails with the fixture's name instead of
// comparing against empty bytes. Binary mode keeps line endings as they are, which the byte
// comparisons need.
ByteBuffer readFixture(const std::string& name)
{
    std::ifstream file(std::string(QM_FIXTURES_DIR) + "/chest/" + name, std::ios::binary);
    if (!file) {
        throw std::runtime_error("missing fixture " + name);
    }
    return ByteBuffer(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ByteBuffer bytesOf(const std::string& text)
{
    return ByteBuffer(text.begin(), text.end());
}

// An envelope written out as a file.
ByteBuffer chestBytes(const Json& envelope)
{
    return bytesOf(envelope.dump(2));
}

// Parsed anew on each call, so a test may change its copy without touching another's.
Json knownEnvelope()
{
    const auto bytes = readFixture("known-answer.quillmark");
    return Json::parse(bytes.begin(), bytes.end());
}

// The parse result is dereferenced unchecked, so the text has to be a valid ISO 8601 date.
Date isoDate(const char* text)
{
    return *Date::fromIso8601String(text);
}

// A bookmark of the known answers: its id and date as written there.
test::BookmarkBuilder bookmark(const char* id, const char* name, StorageProtocol kind, const char* createdAt)
{
    return test::BookmarkBuilder(kind).id(*Uuid::fromString(id)).name(name).createdAt(isoDate(createdAt));
}

ChestPayload payloadAt(Date exportedAt)
{
    ChestPayload payload;
    payload.exportedAt = exportedAt;
    return payload;
}

// The payload sealed in known-answer.quillmark.
ChestPayload knownPayload()
{
    const ConnectionBookmark edge = bookmark("3F2504E0-4F89-41D3-9A0C-0305E82C3301", "Edge R2",
                                             StorageProtocol::cloudflareR2, "2024-03-01T09:30:15Z")
                                        .endpoint("https://0123456789abcdef.r2.cloudflarestorage.com")
                                        .region("auto")
                                        .bucket("edge-assets")
                                        .user("R2ACCESSKEY")
                                        .port(443)
                                        .initialPath("/");
    const ConnectionBookmark office =
        bookmark("9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D", "Büro-Server", StorageProtocol::sftp, "2024-11-30T23:59:59Z")
            .endpoint("files.example.org")
            .user("deploy")
            .port(2222)
            .initialPath("/home/deploy/")
            .identityFilePath("~/.ssh/id_ed25519");
    const ConnectionBookmark demo =
        bookmark("1B4E28BA-2FA1-41D2-883F-0016D3CCA427", "Demo", StorageProtocol::demoSandbox, "2001-01-01T00:00:00Z")
            .endpoint("sandbox://demo.local")
            .bucket("demo-bucket")
            .initialPath("/")
            .usePathStyle(true)
            .sandboxProfileKey("edge");

    auto payload = payloadAt(isoDate("2025-06-01T12:00:00Z"));
    payload.bookmarks = {edge, office, demo};
    // The demo bookmark has no entry here, so the known answer also covers a bookmark without a
    // secret.
    payload.secretsByBookmarkID = {
        {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", "r2/secret+key=="},
        {"9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D", "pässwörd"},
    };
    return payload;
}

// Gives the fixture's salt (0..31) and nonce (0xA0..0xAB) and notes what
// was asked for.
struct FixedRandom {
    std::vector<std::size_t> requests;

    void operator()(std::span<std::uint8_t> buffer)
    {
        // Only the first request starts at zero, so the bytes depend on the order and number of
        // calls. Drawing the nonce before the salt, or both in one request of 44 bytes, would
        // change the archive and fail the comparison with the fixture.
        const std::uint8_t first = requests.empty() ? 0x00 : 0xA0;
        std::iota(buffer.begin(), buffer.end(), first);
        requests.push_back(buffer.size());
    }
};

// Other exception types pass through and fail the test by themselves. When nothing is thrown, the
// failure is recorded first and the returned error is just a filler: a caller expecting
// invalidChestFormat would find it equal, but the test has failed already.
template <typename Operation> ChestCryptoError chestErrorOf(Operation&& operation)
{
    try {
        operation();
    } catch (const ChestCryptoError& error) {
        return error;
    }
    ADD_FAILURE() << "no ChestCryptoError was thrown";
    return ChestCryptoError::invalidChestFormat();
}

ChestCryptoError decryptError(const ByteBuffer& chest, const std::string& passphrase = fixturePassphrase)
{
    return chestErrorOf([&] { ChestCryptoEngine::decrypt(chest, passphrase); });
}

// Takes the envelope by value, so the caller's stays valid for the next change. Salt, format and
// version are left alone, which puts the error down to the box.
Json withCombined(Json envelope, const ByteBuffer& combined)
{
    envelope["combinedBase64"] = Base64::encode(combined);
    return envelope;
}

TEST(ChestCryptoEngineKnownAnswer, WritesExactlyTheFixtureBytesFromAFixedSaltAndNonce)
{
    FixedRandom random;
    // std::ref makes the engine call this very object. With a copy, the requests would be noted
    // elsewhere and the check below would see an empty list.
    const auto chest = ChestCryptoEngine::encrypt(knownPayload(), fixturePassphrase, std::ref(random));
    EXPECT_EQ(random.requests, (std::vector<std::size_t>{32, 12})); // the salt first, then the nonce
    const auto expected = readFixture("known-answer.quillmark");
    EXPECT_EQ(std::string(chest.begin(), chest.end()), std::string(expected.begin(), expected.end()));
}

// The decoded bytes are the nonce (12), the ciphertext and the tag (16), in that order. The field
// has to hold valid Base64, as the result is dereferenced unchecked.
ByteBuffer combinedOf(const Json& envelope)
{
    return *Base64::decode(envelope["combinedBase64"].get<std::string>());
}

// docs/archive-format.md, for the checks that it describes what the code does.
std::string formatDocument()
{
    std::ifstream file(std::string(QM_SOURCE_DIR) + "/docs/archive-format.md", std::ios::binary);
    if (!file) {
        throw std::runtime_error("missing docs/archive-format.md");
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The value of a row "| name | `value` |" of the document's tables.
std::string documentedConstant(const std::string& document, const std::string& name)
{
    // The line break and the bar before the name tie the match to the first cell of a row, so
    // "version" is not found inside a longer name or in running text.
    const auto row = document.find("\n| " + name + " | `");
    if (row == std::string::npos) {
        ADD_FAILURE() << "the format document gives no " << name;
        return {};
    }
    // Seven is three characters before the name and four after it. For "| version | `1` |" the
    // start is 14 past the line break, which leaves "1" up to the closing backtick.
    const auto start = row + name.size() + 7; // past "\n| ", the name and " | `"
    return document.substr(start, document.find('`', start) - start);
}

// The text of the first fenced block after a heading.
std::string documentedBlock(const std::string& document, const std::string& heading)
{
    const auto at = document.find("\n### " + heading + "\n");
    // Without the heading the search starts at the document's end and finds nothing, so a block
    // from some other section is not taken by mistake.
    const auto open = document.find("```json\n", at == std::string::npos ? document.size() : at);
    if (at == std::string::npos || open == std::string::npos) {
        ADD_FAILURE() << "the format document has no block under " << heading;
        return {};
    }
    // Eight is the length of "```json" with its line break. The block ends before the line break
    // ahead of the closing fence, so that one is not part of the text returned.
    const auto start = open + 8;
    return document.substr(start, document.find("\n```", start) - start);
}

TEST(ChestCryptoEngineKnownAnswer, TheFormatDocumentGivesTheConstantsTheCodeUses)
{
    const auto document = formatDocument();
    using Engine = ChestCryptoEngine;
    // Values are compared as text, so the document has to write a number as std::to_string does,
    // without separators or units inside the backticks. Changing a constant in the engine fails
    // here until its row follows.
    const std::pair<const char*, std::string> constants[] = {
        {"format tag", std::string(Engine::formatTag)},
        {"version", std::to_string(Engine::formatVersion)},
        {"file extension", std::string(Engine::fileExtension)},
        {"salt length in bytes", std::to_string(Engine::saltLength)},
        {"stretching rounds", std::to_string(Engine::stretchingRounds)},
        {"HKDF info label", std::string(Engine::keyDerivationInfo)},
        {"key length in bytes", std::to_string(Engine::keyLength)},
        {"nonce length in bytes", std::to_string(Engine::nonceLength)},
        {"tag length in bytes", std::to_string(Engine::tagLength)},
    };
    for (const auto& [name, value] : constants) {
        EXPECT_EQ(documentedConstant(document, name), value) << name;
    }
    EXPECT_NE(document.find("nested deeper than " + std::to_string(JsonFields::maxNestingDepth)), std::string::npos);
}

TEST(ChestCryptoEngineKnownAnswer, TheFormatDocumentsWorkedExampleIsTheFixture)
{
    const auto document = formatDocument();
    const auto file = readFixture("known-answer.quillmark");
    EXPECT_EQ(documentedBlock(document, "The example's file"), std::string(file.begin(), file.end()));
    EXPECT_EQ(documentedBlock(document, "The example's payload"), knownPayload().toJson().dump());
    // The quotes inside the backticks make the leading and trailing space of the passphrase
    // visible to a reader, and both belong to it.
    EXPECT_NE(document.find("`\"" + fixturePassphrase + "\"`"), std::string::npos);
    // The example's salt and nonce, as the document names them.
    const auto envelope = knownEnvelope();
    ByteBuffer counting(32);
    std::iota(counting.begin(), counting.end(), 0);
    EXPECT_EQ(*Base64::decode(envelope["saltBase64"].get<std::string>()), counting);
    const auto combined = combinedOf(envelope);
    ByteBuffer nonce(12);
    std::iota(nonce.begin(), nonce.end(), 0xA0);
    // The nonce isn't a field of its own: it is read from the front of the combined box.
    EXPECT_EQ(ByteBuffer(combined.begin(), combined.begin() + 12), nonce);
}

TEST(ChestCryptoEngineKnownAnswer, OpensTheFixture)
{
    EXPECT_EQ(ChestCryptoEngine::decrypt(readFixture("known-answer.quillmark"), fixturePassphrase), knownPayload());
}

TEST(ChestCryptoEngineRoundTrip, BookmarksOfEveryKindWithAndWithoutOptionalsAndTheirSecrets)
{
    // Two payloads are built side by side: the one sealed has fractions of a second, the one
    // expected has whole seconds. With .999 here, rounding would give 770000001 where cutting off
    // gives 770000000.
    auto payload = payloadAt(Date::fromTimeIntervalSinceReferenceDate(770000000.999));
    auto expected = payloadAt(Date::fromTimeIntervalSinceReferenceDate(770000000.0));
    int index = 0;
    for (const auto kind : StorageProtocol::allCases()) {
        for (const bool withOptionals : {false, true}) {
            ConnectionBookmark bookmark = test::BookmarkBuilder(kind)
                                              .name("Connection " + std::to_string(index))
                                              .endpoint("https://host" + std::to_string(index) + ".example.com")
                                              .region(std::string(kind.defaultRegion()))
                                              .bucket(index % 3 == 0 ? "" : "bucket")
                                              .user("user\"with\\quotes")
                                              .port(index * 100)
                                              .initialPath("/a b/ü/")
                                              .usePathStyle(withOptionals)
                                              .createdAt(700000000.0 + index * 86400.25);
            if (withOptionals) {
                bookmark.identityFilePath = "~/.ssh/id_" + std::to_string(index);
                // Indexes with optionals are the odd ones, so this gives "" at 1, 5, 9 and
                // "profile" at 3, 7, 11. An empty string has to come back as such and not as an
                // absent value.
                bookmark.sandboxProfileKey = index % 4 == 1 ? "" : "profile";
                payload.secretsByBookmarkID[bookmark.id.uuidString()] = "secret\n" + std::to_string(index);
            }
            payload.bookmarks.push_back(bookmark);
            // Has to follow the push into the payload, which must keep the fraction. Index 3 seals
            // 700259200.75 and expects 700259200.
            bookmark.createdAt = Date::fromTimeIntervalSinceReferenceDate(
                std::floor(bookmark.createdAt.timeIntervalSinceReferenceDate()));
            expected.bookmarks.push_back(bookmark);
            ++index;
        }
    }
    expected.secretsByBookmarkID = payload.secretsByBookmarkID;

    const auto chest = ChestCryptoEngine::encrypt(payload, "passphrase");
    EXPECT_EQ(ChestCryptoEngine::decrypt(chest, "passphrase"), expected);
}

TEST(ChestCryptoEngineRoundTrip, DatesComeBackToTheWholeSecond)
{
    // Three quarters past the second: rounding to the nearest would come back as 10:00:01.
    const ConnectionBookmark late =
        bookmark("0E9F1C2B-7A6D-4E5F-8091-A2B3C4D5E6F7", "Late", StorageProtocol::local, "2025-02-03T10:00:00Z")
            .createdAt(isoDate("2025-02-03T10:00:00Z").timeIntervalSinceReferenceDate() + 0.750);
    auto payload = payloadAt(isoDate("2025-02-03T10:00:00Z"));
    payload.bookmarks.push_back(late);
    const auto opened = ChestCryptoEngine::decrypt(ChestCryptoEngine::encrypt(payload, "p"), "p");
    // Ends the test here on a wrong count, before the element is read.
    ASSERT_EQ(opened.bookmarks.size(), 1u);
    EXPECT_EQ(opened.bookmarks[0].createdAt, isoDate("2025-02-03T10:00:00Z"));
    EXPECT_EQ(opened.bookmarks[0].createdAt.iso8601String(), "2025-02-03T10:00:00Z");
}

TEST(ChestCryptoEngineRoundTrip, EmptyBookmarkListAndSecretMap)
{
    const auto payload = payloadAt(isoDate("2030-12-31T23:59:59Z"));
    EXPECT_EQ(ChestCryptoEngine::decrypt(ChestCryptoEngine::encrypt(payload, "p"), "p"), payload);
}

// Passphrase and payload are the same both times, so the difference can only come from the random
// source. AES-GCM loses its protection when a nonce repeats under one key, and a salt of its own
// gives each archive another key.
TEST(ChestCryptoEngineRoundTrip, EveryArchiveHasAFreshSaltAndNonce)
{
    const auto payload = knownPayload();
    const auto first = Json::parse(ChestCryptoEngine::encrypt(payload, "same passphrase"));
    const auto second = Json::parse(ChestCryptoEngine::encrypt(payload, "same passphrase"));
    EXPECT_NE(first["saltBase64"], second["saltBase64"]);
    const auto firstCombined = combinedOf(first);
    const auto secondCombined = combinedOf(second);
    EXPECT_NE(ByteBuffer(firstCombined.begin(), firstCombined.begin() + 12),
              ByteBuffer(secondCombined.begin(), secondCombined.begin() + 12));
    // These bytes are the parsed envelope written out again, which shows that chestBytes() leaves
    // an archive readable. The error tests rely on that when they change one.
    EXPECT_EQ(ChestCryptoEngine::decrypt(chestBytes(first), "same passphrase"), payload);
    EXPECT_EQ(ChestCryptoEngine::decrypt(chestBytes(second), "same passphrase"), payload);
}

TEST(ChestCryptoEngineLayout, EnvelopeIsPrettyPrintedWithSortedKeysAndTheCombinedBox)
{
    const auto payload = knownPayload();
    const auto chest = ChestCryptoEngine::encrypt(payload, "passphrase");
    const std::string text(chest.begin(), chest.end());
    // rfind from position 0 can match only at the very start, so this asks whether the text begins
    // so: first key, line break and indent of two.
    EXPECT_EQ(text.rfind("{\n  \"combinedBase64\": \"", 0), 0u) << text;

    const auto envelope = Json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : envelope.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"combinedBase64", "format", "saltBase64", "version"}));
    EXPECT_EQ(envelope["format"], "QUILLMARK-AES-GCM");
    EXPECT_TRUE(envelope["version"].is_number_integer());
    EXPECT_EQ(envelope["version"], 1);
    EXPECT_EQ(Base64::decode(envelope["saltBase64"].get<std::string>())->size(), 32u);
    // nonce, then ciphertext as long as the payload JSON, then the tag
    EXPECT_EQ(combinedOf(envelope).size(), 12 + payload.toJson().dump().size() + 16);
}

TEST(ChestCryptoEngineLayout, PayloadJsonUsesFieldNamesAndIsoDates)
{
    const ConnectionBookmark docs =
        bookmark("6fa459ea-ee8a-4ca4-894e-db77e160355e", "Docs", StorageProtocol::webDAV, "2023-05-06T07:08:09Z")
            .endpoint("https://dav.example.com/dav/")
            .user("alice")
            .port(443)
            .initialPath("/");
    // Half a second past the reference date is written as 2001-01-01T00:00:00Z, without the
    // fraction. The bookmark's id goes in with lower-case letters and comes out in capitals, the
    // form the secrets are keyed by. Empty region and bucket are still written, while the two
    // unset optionals have no key at all.
    auto payload = payloadAt(Date::fromTimeIntervalSinceReferenceDate(0.5));
    payload.bookmarks.push_back(docs);
    payload.secretsByBookmarkID["6FA459EA-EE8A-4CA4-894E-DB77E160355E"] = "alice-password";
    EXPECT_EQ(payload.toJson().dump(),
              R"({"exportedAt":"2001-01-01T00:00:00Z","bookmarks":[{"id":"6FA459EA-EE8A-4CA4-894E-DB77E160355E",)"
              R"("name":"Docs","storageProtocol":"WebDAV","endpoint":"https://dav.example.com/dav/","region":"",)"
              R"("bucket":"","accessKeyOrUsername":"alice","port":443,"initialPath":"/","usePathStyle":false,)"
              R"("createdAt":"2023-05-06T07:08:09Z"}],)"
              R"("secretsByBookmarkID":{"6FA459EA-EE8A-4CA4-894E-DB77E160355E":"alice-password"}})");
}

TEST(ChestCryptoEngineReading, AcceptsAnyEnvelopeLayoutAndIgnoresUnknownKeys)
{
    auto envelope = knownEnvelope();
    // Differs from a written archive in order, in spacing and by two unknown keys, one of them
    // holding an array. The values needed are the fixture's own, so the same payload has to come
    // out.
    Json reordered = Json::object();
    reordered["note"] = "written elsewhere";
    reordered["version"] = envelope["version"];
    reordered["saltBase64"] = envelope["saltBase64"];
    reordered["format"] = envelope["format"];
    reordered["combinedBase64"] = envelope["combinedBase64"];
    reordered["extra"] = Json::array({1, 2});
    EXPECT_EQ(ChestCryptoEngine::decrypt(bytesOf(reordered.dump()), fixturePassphrase), knownPayload());
}

TEST(ChestCryptoEngineReading, OpensPayloadsOfOtherWritersAndAnySaltLength)
{
    const auto cases = Json::parse(readFixture("opens.json"));
    // An empty list would let the loop below pass without checking a thing.
    ASSERT_FALSE(cases.empty());
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase["case"].get<std::string>());
        const auto payload = ChestCryptoEngine::decrypt(chestBytes(testCase["chest"]), fixturePassphrase);
        // Compares with the payload as our writer would put it, not with the text that was sealed,
        // so another writer's spelling is allowed to differ.
        EXPECT_EQ(payload.toJson().dump(), testCase["payload"].get<std::string>());
    }
}

TEST(ChestCryptoEngineErrors, DescriptionsCarryTheUserFacingText)
{
    const std::pair<ChestCryptoError, const char*> cases[] = {
        {ChestCryptoError::unsupportedVersion(2), "Unsupported chest format version 2."},
        {ChestCryptoError::unsupportedVersion(-7), "Unsupported chest format version -7."},
        {ChestCryptoError::emptyPassphrase(),
         "A non-empty passphrase is required to encrypt or decrypt a .quillmark chest."},
        {ChestCryptoError::invalidChestFormat(), "The selected file is not a valid Quillmark encrypted chest."},
        {ChestCryptoError::decryptionFailed(),
         "Decryption failed. Check your passphrase or verify the file was not modified."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_STREQ(error.what(), text);
    }
    // The number is kept as a value besides being part of the text.
    EXPECT_EQ(ChestCryptoError::unsupportedVersion(2).version(), 2);
}

TEST(ChestCryptoEngineErrors, BlankPassphraseFailsBothWaysBeforeTheFileIsLookedAt)
{
    // Besides ASCII blanks these are the no-break, em and ideographic spaces, then the line and
    // paragraph separators and the next-line control. A check for ASCII whitespace alone would let
    // the last two entries through.
    const char* blanks[] = {"", " ", "   ", "\t\n\r\v\f", "\n", "\u00A0\u2003\u3000", "\u2028\u2029\u0085"};
    for (const auto* passphrase : blanks) {
        SCOPED_TRACE(testing::PrintToString(passphrase));
        EXPECT_EQ(chestErrorOf([&] { ChestCryptoEngine::encrypt(knownPayload(), passphrase); }),
                  ChestCryptoError::emptyPassphrase());
        // These bytes would give invalidChestFormat with a usable passphrase, so emptyPassphrase
        // shows which check comes first.
        EXPECT_EQ(decryptError(bytesOf("not an archive"), passphrase), ChestCryptoError::emptyPassphrase());
    }
    // Anything else in it makes a passphrase, even between blanks.
    const auto chest = ChestCryptoEngine::encrypt(ChestPayload{}, " \u00A0x\u3000");
    EXPECT_EQ(ChestCryptoEngine::decrypt(chest, " \u00A0x\u3000"), ChestPayload{});
}

// The fixture's passphrase has a space at each end. Trimming before use would turn the second
// attempt into the same key as the right passphrase, and would make the first one succeed against
// an archive that we sealed ourselves.
TEST(ChestCryptoEngineErrors, PassphraseIsUsedUntrimmed)
{
    const auto chest = readFixture("known-answer.quillmark");
    EXPECT_EQ(decryptError(chest, "Grüße, Zürich!"), ChestCryptoError::decryptionFailed());
    EXPECT_EQ(decryptError(chest, fixturePassphrase + " "), ChestCryptoError::decryptionFailed());
}

TEST(ChestCryptoEngineErrors, BytesThatAreNoEnvelope)
{
    const auto valid = knownEnvelope();
    std::vector<std::pair<std::string, ByteBuffer>> cases = {
        {"empty file", {}},
        {"not JSON", bytesOf("QUILLMARK-AES-GCM")},
        {"an array", bytesOf("[]")},
        {"a string", bytesOf("\"text\"")},
        {"an empty object", bytesOf("{}")},
        {"trailing bytes", bytesOf(valid.dump() + " x")},
        // Found by fuzzing: the known-answer archive with a NUL and junk after it.
        {"a NUL and junk after the envelope", readFixture("nul-tail.quillmark")},
        {"not UTF-8", bytesOf("{\"format\":\"QUILLMARK-AES-GCM\xff\"}")},
    };
    // An absent key and a null one take different paths in a JSON reader, so each of the four keys
    // is tried both ways.
    for (const auto* key : {"format", "version", "saltBase64", "combinedBase64"}) {
        auto missing = valid;
        missing.erase(key);
        cases.emplace_back(std::string("without ") + key, chestBytes(missing));
        auto null = valid;
        null[key] = nullptr;
        cases.emplace_back(std::string(key) + " null", chestBytes(null));
    }
    // Nothing is converted to fit: "1" and true don't count as version 1, 1.5 isn't cut to 1, and
    // 1e30 is beyond a 64-bit integer. They are format errors and not unsupported versions, as
    // there is no whole number to report.
    const std::vector<std::pair<const char*, Json>> wrongTypes = {
        {"version", "1"},   {"version", 1.5},
        {"version", true},  {"version", 1e30},
        {"format", 17},     {"format", Json::array({"QUILLMARK-AES-GCM"})},
        {"saltBase64", 32}, {"combinedBase64", Json::object()},
    };
    for (const auto& [key, value] : wrongTypes) {
        auto changed = valid;
        changed[key] = value;
        cases.emplace_back(std::string(key) + " = " + value.dump(), chestBytes(changed));
    }
    for (const auto& [name, bytes] : cases) {
        // decryptError() uses the right passphrase here, so the bytes alone cause the refusal.
        EXPECT_EQ(decryptError(bytes), ChestCryptoError::invalidChestFormat()) << name;
    }
}

TEST(ChestCryptoEngineErrors, FormatTagMustMatchExactlyAndIsCheckedBeforeTheVersion)
{
    for (const auto* tag : {"quillmark-aes-gcm", "QUILLMARK-AES-GCM ", "QUILLMARK-AES-GCM-2", ""}) {
        auto envelope = knownEnvelope();
        envelope["format"] = tag;
        EXPECT_EQ(decryptError(chestBytes(envelope)), ChestCryptoError::invalidChestFormat()) << tag;
        // Now tag and version are both wrong. The tag has to win, since a version number means
        // nothing in a file of another format.
        envelope["version"] = 2;
        EXPECT_EQ(decryptError(chestBytes(envelope)), ChestCryptoError::invalidChestFormat()) << tag;
    }
}

TEST(ChestCryptoEngineErrors, UnsupportedVersionCarriesTheNumberAndIsCheckedBeforeTheContent)
{
    for (const std::int64_t version : {2, 0, -1, 1000}) {
        auto envelope = knownEnvelope();
        envelope["version"] = version;
        const auto error = decryptError(chestBytes(envelope));
        EXPECT_EQ(error, ChestCryptoError::unsupportedVersion(version));
        EXPECT_EQ(error.errorDescription(), "Unsupported chest format version " + std::to_string(version) + ".");
        // Salt and passphrase are now wrong as well, yet the version is still what gets reported:
        // a later format may store its salt in another way, so the content isn't judged under an
        // unknown version.
        envelope["saltBase64"] = "not base64!";
        EXPECT_EQ(decryptError(chestBytes(envelope), "wrong"), ChestCryptoError::unsupportedVersion(version));
    }
}

TEST(ChestCryptoEngineErrors, EitherFieldInBase64OtherThanTheStrictStandardForm)
{
    // Takes the text by value and spoils it in one way per number: a line break inside, one at the
    // end, padding cut off, a space inside, a character of the URL-safe alphabet, padding in
    // front. Lenient decoders accept several of these.
    const auto breakText = [](std::string text, int how) {
        switch (how) {
        case 0:
            return text.insert(8, "\n");
        case 1:
            return text + "\r\n";
        case 2:
            // Works only on text that has padding. Without a '=' find gives npos, substr returns
            // the whole text and the case would still be valid. The 32-byte salt encodes to 43
            // characters and one '='.
            return text.substr(0, text.find('='));
        case 3:
            return text.insert(4, " ");
        case 4:
            return text.replace(0, 1, "-");
        default:
            return "====" + text;
        }
    };
    for (const auto* key : {"saltBase64", "combinedBase64"}) {
        for (int how = 0; how < 6; ++how) {
            auto envelope = knownEnvelope();
            envelope[key] = breakText(envelope[key].get<std::string>(), how);
            SCOPED_TRACE(std::string(key) + " = " + envelope[key].dump());
            EXPECT_EQ(decryptError(chestBytes(envelope)), ChestCryptoError::invalidChestFormat());
            // The file is refused as such before any passphrase is tried.
            EXPECT_EQ(decryptError(chestBytes(envelope), "wrong"), ChestCryptoError::invalidChestFormat());
        }
    }
}

TEST(ChestCryptoEngineErrors, CombinedBoxTooShortForNonceAndTag)
{
    const auto envelope = knownEnvelope();
    const auto combined = combinedOf(envelope);
    // Nonce and tag take 28 bytes, so 27 is one too short. At 28 the size fits with no ciphertext,
    // but the last 16 bytes are the start of the fixture's ciphertext and don't match as a tag.
    // The Base64 is valid in each case, hence decryptionFailed and not invalidChestFormat.
    for (const std::size_t length : {0, 1, 12, 27, 28}) {
        const ByteBuffer cut(combined.begin(), combined.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(decryptError(chestBytes(withCombined(envelope, cut))), ChestCryptoError::decryptionFailed())
            << length << " bytes";
    }
}

TEST(ChestCryptoEngineErrors, AnyFlippedBitOfNonceCiphertextOrTag)
{
    const auto envelope = knownEnvelope();
    const auto combined = combinedOf(envelope);
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < combined.size(); ++i) {
        // every byte of the nonce and the tag, and a spread of the ciphertext
        if (i < 12 || i >= combined.size() - 16 || i % 29 == 0) {
            positions.push_back(i);
        }
    }
    for (const auto position : positions) {
        auto flipped = combined;
        // The bit moves with the position: byte 0 flips bit 0, byte 11 flips bit 3. As 29 leaves 5
        // when divided by 8, eight sampled ciphertext bytes in a row cover the eight bits.
        flipped[position] ^= static_cast<std::uint8_t>(1u << (position % 8));
        EXPECT_EQ(decryptError(chestBytes(withCombined(envelope, flipped))), ChestCryptoError::decryptionFailed())
            << "byte " << position;
    }
    auto longer = combined;
    // One byte more shifts the last 16 bytes, where the tag is read, so the old tag no longer
    // lines up.
    longer.push_back(0);
    EXPECT_EQ(decryptError(chestBytes(withCombined(envelope, longer))), ChestCryptoError::decryptionFailed());
}

TEST(ChestCryptoEngineErrors, WrongPassphraseOrSalt)
{
    const auto chest = readFixture("known-answer.quillmark");
    for (const auto* passphrase : {"wrong", "grüße, zürich!", " Grüße, Zürich!  "}) {
        EXPECT_EQ(decryptError(chest, passphrase), ChestCryptoError::decryptionFailed()) << passphrase;
    }
    auto envelope = knownEnvelope();
    // Well-formed and of the usual length, so it passes the format checks. It leads to another
    // key, which can't be told apart from a wrong passphrase.
    envelope["saltBase64"] = Base64::encode(ByteBuffer(32, 0));
    EXPECT_EQ(decryptError(chestBytes(envelope)), ChestCryptoError::decryptionFailed());
}

TEST(ChestCryptoEngineErrors, PayloadThatDoesNotDecode)
{
    const auto cases = Json::parse(readFixture("refuses.json"));
    // Keeps an empty fixture from passing as a test of nothing.
    ASSERT_FALSE(cases.empty());
    for (const auto& testCase : cases) {
        EXPECT_EQ(decryptError(chestBytes(testCase["chest"])), ChestCryptoError::decryptionFailed())
            << testCase["case"].get<std::string>();
    }
}

TEST(ChestCryptoEngineErrors, NestingDeeperThanAnyRecordEndsWithAnArchiveError)
{
    // Sealed with the right passphrase: only the payload is at fault.
    EXPECT_EQ(decryptError(readFixture("deep-nesting.quillmark")), ChestCryptoError::decryptionFailed());

    // Balanced brackets, so depth is the only thing wrong with the syntax. A reader that recursed
    // once per level could run out of stack here instead of returning an error.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_EQ(decryptError(bytesOf(deep)), ChestCryptoError::invalidChestFormat());
    auto envelope = knownEnvelope();
    envelope["note"] = "placeholder";
    auto text = envelope.dump();
    // Put in as text, so the test itself never builds a Json value that deep. The 13 covers the
    // eleven letters and their two quotes. An unknown key is otherwise ignored, but its depth
    // still counts.
    text.replace(text.find("\"placeholder\""), 13, deep);
    EXPECT_EQ(decryptError(bytesOf(text)), ChestCryptoError::invalidChestFormat());
}

TEST(ChestCryptoEngineErrors, WritingPassesOnEncodingAndRandomSourceFailures)
{
    auto payload = knownPayload();
    // A lone 0xFF is not UTF-8, and the JSON library throws when it writes such a string. The
    // exception comes out as it is and isn't turned into a ChestCryptoError, so callers of encrypt
    // have to expect other types too.
    payload.bookmarks[0].name = "bad \xff UTF-8";
    EXPECT_THROW(ChestCryptoEngine::encrypt(payload, "p"), Json::type_error);

    // Fails on its first call, so encrypt has to give up without an archive and not go on with a
    // buffer left unfilled.
    const auto failingSource = [](std::span<std::uint8_t>) { throw std::runtime_error("no entropy"); };
    EXPECT_THROW(ChestCryptoEngine::encrypt(knownPayload(), "p", failingSource), std::runtime_error);
}

} // namespace
} // namespace quillmark
