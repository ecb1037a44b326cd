#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "network/webdav_propfind_xml_delegate.hpp"
#include "network/webdav_xml_parser.hpp"
#include "storage/byte_buffer.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark {
namespace {

ByteBuffer fixture(const std::string& name)
{
    std::ifstream file(std::string(QM_FIXTURES_DIR) + "/webdav/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return ByteBuffer(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ByteBuffer bytes(std::string_view text)
{
    return ByteBuffer(text.begin(), text.end());
}

// What a listed item must hold; dates as seconds since 1970.
struct Expected {
    std::string name;
    std::string path;
    bool isDirectory;
    std::int64_t size;
    std::optional<double> modifiedUnix;
    std::optional<std::string> etag;
};

void expectItems(const std::vector<StorageItem>& items, const std::vector<Expected>& expected)
{
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i) + " " + expected[i].path);
        const auto& item = items[i];
        EXPECT_EQ(item.name(), expected[i].name);
        EXPECT_EQ(item.path(), expected[i].path);
        EXPECT_EQ(item.id(), expected[i].path);
        EXPECT_EQ(item.isDirectory(), expected[i].isDirectory);
        EXPECT_FALSE(item.isParentDirectory());
        EXPECT_EQ(item.size(), expected[i].size);
        ASSERT_EQ(item.modifiedAt().has_value(), expected[i].modifiedUnix.has_value());
        if (expected[i].modifiedUnix) {
            EXPECT_DOUBLE_EQ(item.modifiedAt()->timeIntervalSince1970(), *expected[i].modifiedUnix);
        }
        EXPECT_EQ(item.etag(), expected[i].etag);
        EXPECT_EQ(item.contentType(), std::nullopt);
    }
}

constexpr double nov1994 = 784887151; // Tue, 15 Nov 1994 08:12:31 GMT

TEST(WebDAVXMLParser, ApacheAnswerWithPrefixesPropstatsAndLowerCaseEscapes)
{
    const std::vector<Expected> expected = {
        {"My Files", "/dav/My Files/", true, 0, 1797598084, "W/\"1000-662e7eb4a04ef\""},
        // Decoded once only: the file is really called "a%20b+c.txt".
        {"a%20b+c.txt", "/dav/a%20b+c.txt", false, 3, 1797598084, "W/\"3-662e7eb4aa5e9\""},
        {"sp \xC3\xBC.txt", "/dav/sp \xC3\xBC.txt", false, 1048576, nov1994, "W/\"100000-662e7eb4a57c9\""},
    };
    // The listed folder is left out whichever form its path is given in.
    for (const std::string requested : {"/dav/", "/dav", "dav", "/dav//"}) {
        SCOPED_TRACE(requested);
        expectItems(WebDAVXMLParser::parsePropfind(fixture("apache_root.xml"), requested), expected);
    }
}

TEST(WebDAVXMLParser, AbsoluteURLHrefsDisplayNamesAndUpperCaseEscapes)
{
    const std::string folder = "/remote.php/dav/files/ana/Shared Docs";
    const auto items = WebDAVXMLParser::parsePropfind(fixture("absolute_hrefs.xml"), folder + "/");
    expectItems(items, {
                           // A collection's size is 0 whatever length it reports.
                           {"Caf\xC3\xA9 Menu", folder + "/Caf\xC3\xA9 Menu/", true, 0, nov1994, std::nullopt},
                           // A display name of spaces only counts as absent; the query is no part of the path.
                           {"Q+1 report.PDF", folder + "/Q+1 report.PDF", false, 2048, 1709245800, "\"abc123\""},
                           // The display name wins over the path; an unreadable length or date keeps its default.
                           {"Budget 2024.xlsx", folder + "/renamed.txt", false, 0, std::nullopt, std::nullopt},
                       });
}

TEST(WebDAVXMLParser, DefaultNamespaceAnyCaseAndOddValues)
{
    const auto items = WebDAVXMLParser::parsePropfind(fixture("default_namespace.xml"), "/Photos");
    expectItems(items, {
                           // A trailing "/" makes a folder even without a collection element.
                           {"2024", "/Photos/2024/", true, 0, std::nullopt, std::nullopt},
                           // "collection" outside "resourcetype" makes no folder; "12.0" is no length.
                           {"beach.JPG", "/Photos/beach.JPG", false, 0, std::nullopt, std::nullopt},
                           // An encoded trailing space belongs to the name.
                           {"notes ", "/Photos/notes ", false, -1, nov1994, std::nullopt},
                           // An invalid escape leaves the href as sent; a length past 64 bits is none.
                           {"100%", "/Photos/100%", false, 0, std::nullopt, std::nullopt},
                       });
}

// Found with a hostile server and fuzzing: a listed name is one path
// component, because copies and downloads join it to their destination.
// Names keep their outer white space; only hrefs, lengths, dates and tags,
// whose grammar has none, are trimmed.
TEST(WebDAVXMLParser, NamesAreOnePathComponentAndKeepEveryCharacter)
{
    const auto items = WebDAVXMLParser::parsePropfind(fixture("hostile_names.xml"), "/dav/");
    expectItems(items, {
                           // A display name with "..", "/" or only a dot gives way to the href's last segment.
                           {"escape.txt", "/dav/escape.txt", false, 7, std::nullopt, std::nullopt},
                           {"nested.txt", "/dav/nested.txt", false, 7, std::nullopt, std::nullopt},
                           {"dot.txt", "/dav/dot.txt", false, 7, std::nullopt, std::nullopt},
                           {"up", "/dav/up/", true, 0, std::nullopt, std::nullopt},
                           // Hrefs whose last segment is "..", "." or holds NUL name nothing and are left out.
                           {" lead and trail ", "/dav/ lead and trail ", false, 7, nov1994, "\"7-abc\""},
                           {"\ttab\tname\t", "/dav/\ttab\tname\t", false, 7, std::nullopt, std::nullopt},
                       });
}

TEST(WebDAVXMLParser, ContentLengthIsASigned64BitDecimalOrNothing)
{
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", 0},
        {"+-5", 0},
        {"+", 0},
        {"0x10", 0},
        {"1e3", 0},
        {"", 0},
    };
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE(text);
        const auto body = "<multistatus xmlns=\"DAV:\"><response><href>/f</href><propstat><prop><getcontentlength>" +
                          text + "</getcontentlength></prop></propstat></response></multistatus>";
        const auto items = WebDAVXMLParser::parsePropfind(bytes(body), "/");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].size(), size);
    }
}

TEST(WebDAVXMLParser, DocumentWithoutResponsesGivesNoItems)
{
    EXPECT_TRUE(WebDAVXMLParser::parsePropfind(fixture("no_responses.xml"), "/").empty());
}

TEST(WebDAVXMLParser, SelfEntryIsLeftOutInEveryForm)
{
    for (const std::string href :
         {"/dav/Docs", "/dav/Docs/", "/dav/D%6Fcs/", "http://h:81/dav/Docs/", "  /dav/Docs  ", "/dav/Docs//"}) {
        SCOPED_TRACE(href);
        const auto body = "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" + href +
                          "</D:href></D:response><D:response><D:href>/dav/Docs/x</D:href></D:response>"
                          "</D:multistatus>";
        const auto items = WebDAVXMLParser::parsePropfind(bytes(body), "/dav/Docs/");
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].path(), "/dav/Docs/x");
    }
}

TEST(WebDAVXMLParser, EntriesThatAreNotInsideTheFolderAreLeftOut)
{
    // No href (but a display name), and the root itself: neither may be offered for deletion.
    const auto body = bytes("<multistatus xmlns=\"DAV:\">"
                            "<response><propstat><prop><displayname>ghost</displayname></prop></propstat></response>"
                            "<response><href>/</href><propstat><prop><displayname>root</displayname>"
                            "</prop></propstat></response>"
                            "<response><href>http://h/</href></response>"
                            "</multistatus>");
    EXPECT_TRUE(WebDAVXMLParser::parsePropfind(body, "/Photos/").empty());
}

TEST(WebDAVXMLParser, UnreadableBodiesFailWithTheirTexts)
{
    const auto errorOf = [](const ByteBuffer& body) {
        try {
            WebDAVXMLParser::parsePropfind(body, "/dav/");
        } catch (const StorageClientError& error) {
            EXPECT_EQ(error.kind(), StorageClientError::Kind::parseError);
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(errorOf({}), "Response parse error: Empty WebDAV PROPFIND XML response");
    EXPECT_THAT(errorOf(fixture("malformed.xml")), testing::StartsWith("Response parse error: mismatched tag"));
    EXPECT_THAT(errorOf(bytes("not xml")), testing::StartsWith("Response parse error: syntax error"));
    // An entity from outside is never fetched.
    EXPECT_THAT(errorOf(fixture("external_entity.xml")), testing::StartsWith("Response parse error: "));
    // A prefix bound to no namespace is not well-formed.
    EXPECT_THAT(errorOf(bytes("<D:multistatus/>")), testing::StartsWith("Response parse error: unbound prefix"));
}

TEST(WebDAVPropfindXMLDelegate, NormalizeKeepsTheBytesAndFixesTheSlashes)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "/"},         {"/", "/"},         {"///", "/"},          {"dav", "/dav"},
        {"/dav/", "/dav"}, {"/dav//", "/dav"}, {"/a%20b/", "/a%20b"}, {"/x ", "/x "},
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(WebDAVPropfindXMLDelegate::normalize(input), output) << input;
    }
}

TEST(WebDAVPropfindXMLDelegate, ParseHTTPDateReadsBothForms)
{
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"Tue, 15 Nov 1994 08:12:31 GMT", nov1994},
        {"1994-11-15T08:12:31Z", nov1994},
        {"tue, 15 nov 1994 08:12:31 gmt", nov1994},
        {"Tue, 15 Nov 1994 08:12:31 UTC", nov1994},
        {"Tue, 5 Nov 1994 08:12:31 GMT", nov1994 - 10 * 86400},
        {"1994-11-15T09:12:31+01:00", nov1994},
        {"1994-11-15T07:42:31-00:30", nov1994},
        {"Sun, 29 Feb 2032 00:00:00 GMT", 1961625600},
        {"Tue, 30 Feb 1994 08:12:31 GMT", std::nullopt},
        {"Tue, 15 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Tue, 15 Nov 1994 08:12:31 PST", std::nullopt},
        {"Tue, 15 Nov 1994 08:12:31", std::nullopt},
        {"Xyz, 15 Nov 1994 08:12:31 GMT", std::nullopt},
        {"Tuesday, 15-Nov-94 08:12:31 GMT", std::nullopt},
        {"Tue Nov 15 08:12:31 1994", std::nullopt},
        {"1994-11-15T08:12:31.250Z", std::nullopt},
        {"1994-11-15T08:12:31", std::nullopt},
        {"1994-11-15 08:12:31Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, unix] : cases) {
        SCOPED_TRACE(text);
        const auto date = WebDAVPropfindXMLDelegate::parseHTTPDate(text);
        ASSERT_EQ(date.has_value(), unix.has_value());
        if (unix) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), *unix);
        }
    }
}

} // namespace
} // namespace quillmark
