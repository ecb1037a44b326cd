/*
 * Checks how bookmarks, transfer presets, UUIDs and dates turn into JSON or text and back. The
 * bookmark tests write one sample record with toJson, sometimes alter the JSON, and read it again
 * with fromJson, so both directions are held to the same fields. A creation date has two written
 * forms, seconds since 2001 and an ISO 8601 string, and writer and reader must be given the same
 * one. The later tests fix the range of dates that both forms can carry.
 */
#include "storage/batch_transfer_preset.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/record_decoding_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

// Calls return equal bookmarks, so a test can change its own copy and compare it with a new one.
// The creation date carries a fraction of a second, which shows whether a date form keeps or drops
// it.
ConnectionBookmark sampleBookmark()
{
    return ConnectionBookmark{
        .id = *Uuid::fromString("8D2A1F64-3C3B-4E55-9A76-0B1C2D3E4F50"),
        .name = "Backups",
        .storageProtocol = StorageProtocol::digitalOceanSpaces,
        .endpoint = "https://nyc3.digitaloceanspaces.com",
        .region = "nyc3",
        .bucket = "archive",
        .accessKeyOrUsername = "DO00EXAMPLE",
        .port = 443,
        .initialPath = "/photos/",
        .usePathStyle = true,
        .identityFilePath = std::nullopt,
        .sandboxProfileKey = std::nullopt,
        .createdAt = Date::fromTimeIntervalSinceReferenceDate(787654321.123456),
    };
}

TEST(ConnectionBookmarkJson, WritesTheFieldsInTableOrderAndOmitsAbsentOptionals)
{
    const auto json = sampleBookmark().toJson(JsonDateEncoding::secondsSinceReferenceDate);
    // The comparison is on the exact text, so it fixes key order and number format too. The absent
    // identityFilePath and sandboxProfileKey leave no key at all, not a null.
    EXPECT_EQ(json.dump(),
              R"({"id":"8D2A1F64-3C3B-4E55-9A76-0B1C2D3E4F50","name":"Backups","storageProtocol":"DO Spaces",)"
              R"("endpoint":"https://nyc3.digitaloceanspaces.com","region":"nyc3","bucket":"archive",)"
              R"("accessKeyOrUsername":"DO00EXAMPLE","port":443,"initialPath":"/photos/","usePathStyle":true,)"
              R"("createdAt":787654321.123456})");
}

TEST(ConnectionBookmarkJson, RoundTripsInBothDateForms)
{
    auto bookmark = sampleBookmark();
    bookmark.identityFilePath = "~/.ssh/id_ed25519";
    bookmark.sandboxProfileKey = "";
    // Going through dump and parse shows that the date survives as printed text, fraction
    // included.
    const auto viaDefaults =
        ConnectionBookmark::fromJson(Json::parse(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate).dump()),
                                     JsonDateEncoding::secondsSinceReferenceDate);
    EXPECT_EQ(viaDefaults, bookmark);

    // The archive form keeps whole seconds.
    const auto viaArchive =
        ConnectionBookmark::fromJson(bookmark.toJson(JsonDateEncoding::iso8601), JsonDateEncoding::iso8601);
    EXPECT_EQ(bookmark.toJson(JsonDateEncoding::iso8601)["createdAt"], "2025-12-17T08:52:01Z");
    // Only createdAt may differ after the ISO trip: 787654321.123456 is written as 08:52:01 and
    // comes back as 787654321.0.
    auto expected = bookmark;
    expected.createdAt = Date::fromTimeIntervalSinceReferenceDate(787654321.0);
    EXPECT_EQ(viaArchive, expected);
}

TEST(ConnectionBookmarkJson, ReadsNullOptionalsAsAbsentLowerCaseUuidsAndIgnoresUnknownKeys)
{
    auto json = sampleBookmark().toJson(JsonDateEncoding::secondsSinceReferenceDate);
    json["id"] = "8d2a1f64-3c3b-4e55-9a76-0b1c2d3e4f50";
    // toJson leaves an absent optional out, but the reader takes an explicit null to mean the
    // same.
    json["identityFilePath"] = nullptr;
    json["somethingNew"] = 42;
    const auto bookmark = ConnectionBookmark::fromJson(json, JsonDateEncoding::secondsSinceReferenceDate);
    EXPECT_EQ(bookmark, sampleBookmark());
}

TEST(ConnectionBookmarkJson, RejectsRecordsThatAreNotBookmarks)
{
    const auto valid = sampleBookmark().toJson(JsonDateEncoding::secondsSinceReferenceDate);
    // Each entry breaks one field of a valid record: a protocol name in the wrong case, a number
    // sent as text, a fraction where an integer belongs, a number in place of a boolean, null in a
    // required field, or a date in the other form. The reader converts none of these.
    const std::vector<std::pair<std::string, Json>> changes = {
        {"storageProtocol", "do spaces"},
        {"storageProtocol", nullptr},
        {"port", "443"},
        {"port", 443.5},
        {"usePathStyle", 1},
        {"id", "not-a-uuid"},
        {"name", nullptr},
        {"identityFilePath", 7},
        {"createdAt", "2025-12-17T08:52:01Z"},
    };
    for (const auto& [key, value] : changes) {
        auto json = valid;
        json[key] = value;
        EXPECT_THROW(ConnectionBookmark::fromJson(json, JsonDateEncoding::secondsSinceReferenceDate),
                     RecordDecodingError)
            << key << " = " << value.dump();
    }
    // A missing required key is refused just as a null one is; no default is filled in.
    for (const auto* key : {"id", "region", "bucket", "initialPath", "createdAt"}) {
        auto json = valid;
        json.erase(key);
        EXPECT_THROW(ConnectionBookmark::fromJson(json, JsonDateEncoding::secondsSinceReferenceDate),
                     RecordDecodingError)
            << "without " << key;
    }
    EXPECT_THROW(ConnectionBookmark::fromJson(Json::array(), JsonDateEncoding::secondsSinceReferenceDate),
                 RecordDecodingError);
    auto isoInNumberForm = valid;
    // The record holds createdAt as a number, so reading it as ISO 8601 must fail: the reader does
    // not guess the form from the value.
    EXPECT_THROW(ConnectionBookmark::fromJson(isoInNumberForm, JsonDateEncoding::iso8601), RecordDecodingError);
}

TEST(ConnectionBookmarkEquality, ComparesEveryField)
{
    auto other = sampleBookmark();
    // One microsecond is enough to differ: equality does not round the date to whole seconds.
    other.createdAt = Date::fromTimeIntervalSinceReferenceDate(787654321.123457);
    EXPECT_NE(other, sampleBookmark());
    other = sampleBookmark();
    other.sandboxProfileKey = "sandbox-r2-edge";
    EXPECT_NE(other, sampleBookmark());
}

TEST(BatchTransferPresetJson, RoundTripsWithTargetsInOrder)
{
    const BatchTransferPreset preset{
        .id = Uuid::generate(),
        .name = "Fan out",
        .sourceBookmarkID = Uuid::generate(),
        .sourcePath = "/",
        .targetBookmarkIDs = {Uuid::generate(), Uuid::generate()},
        .targetPath = "/mirror/",
        .deleteExtraInTarget = true,
    };
    const auto json = preset.toJson();
    // A JSON object that sorted its keys would begin with deleteExtraInTarget, so finding id first
    // shows that insertion order is kept.
    EXPECT_EQ(json.begin().key(), "id");
    EXPECT_EQ(json["targetBookmarkIDs"][0], preset.targetBookmarkIDs[0].uuidString());
    EXPECT_EQ(BatchTransferPreset::fromJson(Json::parse(json.dump())), preset);

    // Target order is part of the preset's value, so the same two targets swapped make a different
    // preset.
    auto reversed = preset;
    std::swap(reversed.targetBookmarkIDs[0], reversed.targetBookmarkIDs[1]);
    EXPECT_NE(reversed, preset);
}

TEST(BatchTransferPresetJson, AnEmptyTargetListIsAnEmptyArrayAndEveryKeyIsRequired)
{
    BatchTransferPreset preset{.id = Uuid::generate(),
                               .name = "None",
                               .sourceBookmarkID = Uuid::generate(),
                               .sourcePath = "/",
                               .targetBookmarkIDs = {},
                               .targetPath = "/",
                               .deleteExtraInTarget = false};
    const auto json = preset.toJson();
    EXPECT_EQ(json["targetBookmarkIDs"].dump(), "[]");
    EXPECT_EQ(BatchTransferPreset::fromJson(json), preset);
    for (const auto& [key, value] : json.items()) {
        auto missing = json;
        missing.erase(key);
        EXPECT_THROW(BatchTransferPreset::fromJson(missing), RecordDecodingError) << key;
    }
    auto badTarget = json;
    badTarget["targetBookmarkIDs"] = Json::array({"nope"});
    EXPECT_THROW(BatchTransferPreset::fromJson(badTarget), RecordDecodingError);
}

TEST(UuidText, IsUpperCaseCanonicalAndReadsEitherCase)
{
    const auto uuid = Uuid::generate();
    const auto text = uuid.uuidString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(Uuid::fromString(text), uuid);
    // The last three have the right length of 36, so length alone cannot reject them: one lacks a
    // hyphen, one ends in a G, and one spends two characters on braces.
    for (const auto* bad : {"", "8D2A1F64-3C3B-4E55-9A76-0B1C2D3E4F5", "8D2A1F643C3B-4E55-9A76-0B1C2D3E4F500",
                            "8D2A1F64-3C3B-4E55-9A76-0B1C2D3E4F5G", "{8D2A1F64-3C3B-4E55-9A76-0B1C2D3E4F}"}) {
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
    }
}

TEST(DateIso8601, ReadsOnlyTheExactForm)
{
    EXPECT_EQ(Date::fromIso8601String("2001-01-01T00:00:00Z"), Date::fromTimeIntervalSinceReferenceDate(0));
    EXPECT_EQ(Date::fromTimeIntervalSince1970(0).iso8601String(), "1970-01-01T00:00:00Z");
    // A fraction is rounded down, not towards zero: half a second before 1970 belongs to the last
    // second of 1969.
    EXPECT_EQ(Date::fromTimeIntervalSince1970(-0.5).iso8601String(), "1969-12-31T23:59:59Z");
    for (const auto* bad : {"2001-01-01T00:00:00", "2001-01-01 00:00:00Z", "2001-02-30T00:00:00Z",
                            "2001-01-01T24:00:00Z", "2001-01-01T00:00:00.5Z", "2001-1-01T00:00:00Z"}) {
        EXPECT_FALSE(Date::fromIso8601String(bad)) << bad;
    }
}

// Seconds since 2001 of 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
constexpr double firstSecondOfYear0 = -62167219200.0 - Date::referenceDateUnixSeconds;
// The upper bound is itself out of range: 253402300800 - 978307200 gives 252423993600 seconds, and
// half a second less still falls in year 9999.
constexpr double firstSecondOfYear10000 = 253402300800.0 - Date::referenceDateUnixSeconds;

TEST(ConnectionBookmarkJson, ReadsOnlyDatesThatBothFormsCanWrite)
{
    struct Case {
        double createdAt;
        const char* iso8601; // nullptr: refused
    };
    // Milliseconds overshoot the range: 705000000125 taken as seconds lies far past the limit of
    // 252423993600, so the reader refuses it.
    const Case cases[] = {
        {firstSecondOfYear0, "0000-01-01T00:00:00Z"},
        {firstSecondOfYear10000 - 0.5, "9999-12-31T23:59:59Z"},
        {firstSecondOfYear0 - 0.5, nullptr},
        {firstSecondOfYear10000, nullptr},
        {1e300, nullptr},
        {-1e300, nullptr},
        {705000000125.0, nullptr}, // milliseconds written where seconds belong
        {-705000000125.0, nullptr},
    };
    for (const auto& c : cases) {
        auto json = sampleBookmark().toJson(JsonDateEncoding::secondsSinceReferenceDate);
        json["createdAt"] = c.createdAt;
        if (c.iso8601 == nullptr) {
            EXPECT_THROW(ConnectionBookmark::fromJson(json, JsonDateEncoding::secondsSinceReferenceDate),
                         RecordDecodingError)
                << c.createdAt;
            continue;
        }
        const auto bookmark = ConnectionBookmark::fromJson(json, JsonDateEncoding::secondsSinceReferenceDate);
        const auto iso = bookmark.toJson(JsonDateEncoding::iso8601);
        EXPECT_EQ(iso["createdAt"], c.iso8601);
        EXPECT_NO_THROW(ConnectionBookmark::fromJson(iso, JsonDateEncoding::iso8601)) << c.iso8601;
    }
}

// Date itself can hold values that the JSON reader refuses, and its text form then clamps to the
// first or last second with a four-digit year. NaN is near neither end and is written as the
// first.
TEST(DateIso8601, AMomentWithoutAFourDigitYearIsWrittenAsTheNearestEnd)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, const char*> cases[] = {
        {1e300, "9999-12-31T23:59:59Z"},     {705000000125.0, "9999-12-31T23:59:59Z"},
        {infinity, "9999-12-31T23:59:59Z"},  {-1e300, "0000-01-01T00:00:00Z"},
        {-infinity, "0000-01-01T00:00:00Z"}, {std::nan(""), "0000-01-01T00:00:00Z"},
    };
    for (const auto& [seconds, expected] : cases) {
        const auto date = Date::fromTimeIntervalSinceReferenceDate(seconds);
        EXPECT_FALSE(date.hasFourDigitYear()) << seconds;
        EXPECT_EQ(date.iso8601String(), expected) << seconds;
    }
}

} // namespace
} // namespace quillmark
