/*
 * Parses stored S3 response bodies and short date strings, then compares the results with exact
 * expected values. A listing test loads its body with fixture, hands it to a static parse function
 * and flattens the items through factsOf, so that one matcher checks content and order together;
 * dates, etags and tokens are then read from single items by index. Bodies that must be refused go
 * through listingError, which turns the thrown error into its text. The tests share no changeable
 * state, so they can run in any order.
 */
#include "network/s3_iso8601_date_parser.hpp"
#include "network/s3_xml_parser.hpp"
#include "storage/byte_buffer.hpp"
#include "storage/storage_client_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/listing_helpers.hpp"
#include "support/error_of.hpp"

namespace quillmark {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A missing file is reported but does not stop the test: the buffer comes back empty and the
// parser's empty-body error follows. Binary mode keeps the bytes as stored on platforms that
// translate line endings.
ByteBuffer fixture(const std::string& name)
{
    std::ifstream file(std::string(QM_FIXTURES_DIR) + "/s3/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return ByteBuffer(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Date utc(double unixSeconds)
{
    return Date::fromTimeIntervalSince1970(unixSeconds);
}

// 2009-10-12T17:50:30Z
constexpr double octoberTwelfth = 1255369830.0;

// The part of a StorageItem that the tests compare row by row. The defaulted equality compares the
// fields in turn, and the stream operator lets a failed match print readable values.
struct ItemFacts {
    std::string name;
    std::string path;
    bool isDirectory;
    std::int64_t size;

    bool operator==(const ItemFacts&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ItemFacts& facts)
    {
        return out << "{" << facts.name << ", " << facts.path << ", " << facts.isDirectory << ", " << facts.size << "}";
    }
};

std::vector<ItemFacts> factsOf(const std::vector<StorageItem>& items)
{
    std::vector<ItemFacts> facts;
    for (const auto& item : items) {
        // The values are matched to the fields by position. Name and path are both strings, so
        // swapping them would still compile.
        facts.push_back({item.name(), item.path(), item.isDirectory(), item.size()});
    }
    return facts;
}

TEST(S3XMLParser, ListBucketsGivesOneFolderPerNamedBucket)
{
    const auto items = S3XMLParser::parseListBuckets(fixture("list_buckets.xml"));
    EXPECT_THAT(factsOf(items),
                ElementsAre(ItemFacts{"logs", "/logs/", true, 0}, ItemFacts{"media-2024", "/media-2024/", true, 0},
                            ItemFacts{"undated", "/undated/", true, 0}));
    const Date created = utc(1138985109.0); // 2006-02-03T16:45:09Z
    EXPECT_EQ(items[0].modifiedAt(), created);
    EXPECT_EQ(items[0].id(), "/logs/");
    // A folder has size 0 in the data but shows a dash, so the number and its display text are
    // checked separately.
    EXPECT_EQ(items[0].formattedSize(), "\u2014");
    EXPECT_EQ(items[0].etag(), std::nullopt);
    // 191 seconds before the first bucket, which is 2006-02-03T16:41:58Z.
    EXPECT_EQ(items[1].modifiedAt(), utc(1138984918.0)); // trimmed, no fraction
    EXPECT_EQ(items[2].modifiedAt(), std::nullopt);
}

TEST(S3XMLParser, PageUnderPrefixSkipsItsOwnMarker)
{
    // The prefix is cut from the name but stays in the path: photos/a.jpg becomes the name a.jpg
    // and the path /photos/a.jpg. A folder's name also loses its closing slash, while its path
    // keeps it. The file comes before the folder although "2024" sorts before "a.jpg", so the
    // expected order is not by name.
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_photos.xml"), "photos/");
    EXPECT_THAT(factsOf(page.items), ElementsAre(ItemFacts{"a.jpg", "/photos/a.jpg", false, 434234},
                                                 ItemFacts{"2024", "/photos/2024/", true, 0}));
    EXPECT_TRUE(page.isTruncated);
    EXPECT_EQ(page.nextContinuationToken, "1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=");

    const auto& file = page.items[0];
    EXPECT_EQ(file.id(), "/photos/a.jpg");
    // The quotation marks belong to the etag and are kept.
    EXPECT_EQ(file.etag(), "\"fba9dede5f27731c9771645a39863328\"");
    EXPECT_EQ(file.modifiedAt(), utc(octoberTwelfth));
    EXPECT_EQ(file.contentType(), std::nullopt);
    // The icon is found although the item has no content type.
    EXPECT_EQ(file.iconName(), "photo.fill");
    const auto& folder = page.items[1];
    EXPECT_EQ(folder.modifiedAt(), std::nullopt);
    EXPECT_EQ(folder.etag(), std::nullopt);
}

TEST(S3XMLParser, PageAtBucketRoot)
{
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_root.xml"), "");
    EXPECT_THAT(factsOf(page.items),
                ElementsAre(ItemFacts{"notes.txt", "/notes.txt", false, 5}, ItemFacts{"docs", "/docs/", true, 0}));
    EXPECT_FALSE(page.isTruncated);
    EXPECT_EQ(page.nextContinuationToken, std::nullopt);
    EXPECT_EQ(page.items[0].etag(), "\"5d41402abc4b2a76b9719d911017c592\"");
    // 2024-03-01T08:00:00Z.
    EXPECT_EQ(page.items[0].modifiedAt(), utc(1709280000.0));
}

TEST(S3XMLParser, PathRootIsPutBeforeKeys)
{
    // The third argument takes the place of the leading "/" that the two-argument calls give. Only
    // paths change: the names are the same as without it.
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_photos.xml"), "photos/", "/shots/");
    EXPECT_THAT(factsOf(page.items), ElementsAre(ItemFacts{"a.jpg", "/shots/photos/a.jpg", false, 434234},
                                                 ItemFacts{"2024", "/shots/photos/2024/", true, 0}));
}

TEST(S3XMLParser, ValuesAreReadTrimmedButKeysAreNot)
{
    // A size that cannot be used becomes 0 and the item stays in the page, as with
    // fraction-size.bin and huge-size.bin. A negative size is passed on as it is, so code that
    // adds up sizes can meet -3. The largest accepted value is the full 64-bit maximum.
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_values.xml"), "");
    EXPECT_THAT(factsOf(page.items), ElementsAre(ItemFacts{"trimmed-size.bin", "/trimmed-size.bin", false, 1024},
                                                 ItemFacts{"fraction-size.bin", "/fraction-size.bin", false, 0},
                                                 ItemFacts{"negative-size.bin", "/negative-size.bin", false, -3},
                                                 ItemFacts{"plus-size.bin", "/plus-size.bin", false, 7},
                                                 ItemFacts{"huge-size.bin", "/huge-size.bin", false, 0},
                                                 ItemFacts{"max-size.bin", "/max-size.bin", false, INT64_MAX},
                                                 ItemFacts{" lead.txt", "/ lead.txt", false, 1},
                                                 ItemFacts{"trail.txt ", "/trail.txt ", false, 2},
                                                 ItemFacts{"a&b <c> \u65e5.txt", "/a&b <c> \u65e5.txt", false, 3}));
    EXPECT_TRUE(page.isTruncated); // " TRUE "
    // The later empty token element leaves the earlier one.
    EXPECT_EQ(page.nextContinuationToken, "first-token");
    EXPECT_EQ(page.items[0].modifiedAt(), utc(octoberTwelfth));
    EXPECT_EQ(page.items[1].modifiedAt(), utc(octoberTwelfth));
    // An item without a usable date is still listed.
    EXPECT_EQ(page.items[2].modifiedAt(), std::nullopt);
    // A quarter of a second has an exact binary value, so plain equality works here.
    EXPECT_EQ(page.items[3].modifiedAt(), utc(octoberTwelfth + 0.25));
}

TEST(S3XMLParser, TruncationAndTokens)
{
    const auto notTruncated = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_not_truncated_yes.xml"), "");
    EXPECT_FALSE(notTruncated.isTruncated);
    EXPECT_THAT(notTruncated.items, IsEmpty());

    // A page can be truncated and still carry no token, so code that walks the pages has to check
    // both.
    const auto emptyToken = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_empty_token.xml"), "");
    EXPECT_TRUE(emptyToken.isTruncated);
    EXPECT_EQ(emptyToken.nextContinuationToken, std::nullopt);
    EXPECT_EQ(emptyToken.items.size(), 1u);
}

TEST(S3XMLParser, UnusualKeysAndPrefixes)
{
    // With the prefix photos/ cut off, "photos//" leaves just "/". Removing the closing slash as
    // for other folders would leave an empty name.
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("list_objects_foreign_keys.xml"), "photos/");
    EXPECT_THAT(factsOf(page.items),
                ElementsAre(
                    // A key outside the prefix keeps its whole text as the name.
                    ItemFacts{"other/x.txt", "/other/x.txt", false, 4},
                    // A sub-folder's marker listed as an object is a folder.
                    ItemFacts{"stale", "/photos/stale/", true, 0},
                    // An empty segment ("//") stays reachable, shown as "/".
                    ItemFacts{"/", "/photos//", true, 0}, ItemFacts{" spaced ", "/photos/ spaced /", true, 0}));
}

TEST(S3XMLParser, WellFormedDocumentsWithoutListingsGiveNothing)
{
    // A well-formed document of another kind is not an error, so the result looks the same as an
    // empty listing. A caller has to learn from elsewhere that the request failed.
    const auto page = S3XMLParser::parseListObjectsV2Page(fixture("error.xml"), "");
    EXPECT_THAT(page.items, IsEmpty());
    EXPECT_FALSE(page.isTruncated);
    EXPECT_EQ(page.nextContinuationToken, std::nullopt);
    EXPECT_THAT(S3XMLParser::parseListBuckets(fixture("error.xml")), IsEmpty());
    EXPECT_THAT(S3XMLParser::parseListBuckets(fixture("list_objects_root.xml")), IsEmpty());
}

// Checks the error kind here so that the callers need to compare only the text.
std::string listingError(const ByteBuffer& data)
{
    const auto error = test::errorOf([&] { S3XMLParser::parseListObjectsV2Page(data, ""); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::parseError);
    return error.errorDescription();
}

TEST(S3XMLParser, UnreadableBodiesAreParseErrors)
{
    // The message names the operation, which is why both parse functions are tried with an empty
    // body.
    EXPECT_EQ(listingError({}), "Response parse error: Empty S3 ListObjectsV2 XML response");
    const auto buckets = test::errorOf([] { S3XMLParser::parseListBuckets({}); });
    EXPECT_EQ(buckets.errorDescription(), "Response parse error: Empty S3 ListBuckets XML response");

    EXPECT_EQ(listingError(fixture("malformed_truncated.xml")),
              "Response parse error: unclosed token at line 1, column 44");
    EXPECT_EQ(listingError(fixture("malformed_mismatched.xml")),
              "Response parse error: mismatched tag at line 1, column 40");
    // The entity would read a local file; the document is refused instead.
    EXPECT_THAT(listingError(fixture("external_entity.xml")), HasSubstr("external entity"));
    // White space is not an empty body: it passes that check and fails in the XML parser, with a
    // different message.
    EXPECT_THAT(listingError(test::bytesOf("   ")), HasSubstr("no element found"));
    EXPECT_THAT(listingError(test::bytesOf("not xml")), HasSubstr("syntax error"));
}

TEST(S3ISO8601DateParser, InternetDateTimes)
{
    // Offsets are taken off to reach UTC: 19:50:30 less 2:00 and 16:20:30 plus 1:30 both give
    // 17:50:30. The refused rows lack a time or zone, have a dot without digits or an offset
    // without a colon, or name a day or hour that does not exist. The trailing space is refused as
    // well, so a caller must trim first.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2009-10-12T17:50:30.000Z", octoberTwelfth},
        {"2009-10-12T17:50:30Z", octoberTwelfth},
        {"2009-10-12T17:50:30.5Z", octoberTwelfth + 0.5},
        {"2009-10-12T19:50:30+02:00", octoberTwelfth},
        {"2009-10-12T16:20:30-01:30", octoberTwelfth},
        {"2009-10-12", std::nullopt},
        {"2009-10-12T17:50:30", std::nullopt},
        {"2009-10-12T17:50:30.Z", std::nullopt},
        {"2009-10-12T17:50:30+0200", std::nullopt},
        {"2009-02-30T17:50:30Z", std::nullopt},
        {"2009-10-12T24:00:00Z", std::nullopt},
        {"2009-10-12T17:50:30Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = S3ISO8601DateParser::parse(text);
        if (expected) {
            // Ends the test before an empty optional would be dereferenced below.
            ASSERT_TRUE(parsed) << text;
            EXPECT_DOUBLE_EQ(parsed->timeIntervalSince1970(), *expected) << text;
        } else {
            EXPECT_EQ(parsed, std::nullopt) << text;
        }
    }
}

} // namespace
} // namespace quillmark
