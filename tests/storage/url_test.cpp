/*
 * Pins how Url reads, splits, refuses, rebuilds and encodes URLs. Most tests go through parsed(),
 * which records a failure and hands back a fallback URL when the text does not parse. Parsing is
 * strict: a URL comes back byte for byte apart from the case of its scheme, and a text with a
 * character out of place is refused rather than repaired. Url::fromComponents() is held to the
 * same strictness, so parts cannot be joined into a URL that would read back differently.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/url.hpp"

namespace quillmark {
namespace {

Url parsed(const std::string& text)
{
    auto url = Url::parse(text);
    EXPECT_TRUE(url.has_value()) << text;
    // The argument of value_or is evaluated even when the parse succeeded, so "invalid:" must
    // itself be a URL that parses.
    return url.value_or(*Url::parse("invalid:"));
}

TEST(UrlTest, WritesBackExactlyWhatItRead)
{
    // The texts hold what a normalising parser would change: lower-case escapes, doubled slashes,
    // an empty query, an empty host and a path with no slash at all.
    for (const std::string text : {
             "https://example.com",
             "https://example.com/",
             "http://h:9000/a%20b/c%2Bd?x=1&y#frag",
             "https://h/?",
             "https://h/path?",
             "https://user:p%40ss@h/",
             "https://[::1]:8080/p",
             "https://h/test$file.text",
             "https://h//double//slashes//",
             "https://h/a%2fb?q=%e2%82%ac",
             "https://h/?acl&list-type=2&prefix=J&continuation-token=a%2Bb%3D",
             "https:///path",
             "mailto:someone@example.com",
             "s3://bucket/key",
         }) {
        EXPECT_EQ(parsed(text).string(), text);
    }
}

TEST(UrlTest, LowerCasesOnlyTheScheme)
{
    const auto url = parsed("HTTPS://Example.COM/Path?Q=V");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.string(), "https://Example.COM/Path?Q=V");
}

TEST(UrlTest, SplitsIntoComponents)
{
    const auto url = parsed("https://me:pw@example.com:9000/b/a%20b.txt?versionId=7#top");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.userInfo(), "me:pw");
    EXPECT_EQ(url.host(), "example.com");
    EXPECT_EQ(url.port(), 9000);
    EXPECT_EQ(url.percentEncodedPath(), "/b/a%20b.txt");
    EXPECT_EQ(url.path(), "/b/a b.txt");
    EXPECT_EQ(url.percentEncodedQuery(), "versionId=7");
    EXPECT_EQ(url.fragment(), "top");

    const auto bare = parsed("https://example.com");
    EXPECT_EQ(bare.userInfo(), std::nullopt);
    EXPECT_EQ(bare.port(), std::nullopt);
    EXPECT_EQ(bare.percentEncodedPath(), "");
    EXPECT_EQ(bare.percentEncodedQuery(), std::nullopt);

    // A bare "?" gives an empty query, whereas a URL without one gives nullopt. The difference is
    // needed to write the URL back unchanged.
    EXPECT_EQ(parsed("https://h/?").percentEncodedQuery(), "");
    EXPECT_EQ(parsed("https://[::1]:8080/").host(), "[::1]");
    // host() gives an empty text when there is no host; components() keeps the absence visible as
    // nullopt.
    EXPECT_EQ(parsed("mailto:x@y").host(), "");
    EXPECT_EQ(parsed("mailto:x@y").components().host, std::nullopt);
}

TEST(UrlTest, RefusesWhatIsNotAnAbsoluteUrl)
{
    for (const std::string text : {
             "",
             "example.com/path",
             "/relative/path",
             "1http://h/",
             "ht tp://h/",
             "https://h:99999/",
             "https://h:65536/",
             "https://h:/",
             "https://h:080/",
             "https://h:9x/",
             "https://h/a b",
             " https://h/",
             "https://h/\xC3\xA9",
             "https://h/%zz",
             "https://h/%4",
             "https://h/%",
             "https://h/?a b",
             "https://h/?q=\"x\"",
             "https://h/a#b#c",
             "https://ho st/",
             "https://h%41/",
             "https://h\\evil/",
             "https://[::1/",
             "https://[::1]x/",
             "https://[example]/",
             "https://@/",
             "https://:80/",
             "https://u@:80/",
             "https://a@b@h/",
             "https://h/\n",
             "https://h/<script>",
             "https://h/{x}",
         }) {
        EXPECT_EQ(Url::parse(text), std::nullopt) << text;
    }
}

TEST(UrlTest, KnowsTheDefaultPortOfHttpAndHttps)
{
    struct Case {
        std::string text;
        std::optional<std::uint16_t> effectivePort;
        bool isDefaultPort;
    };
    for (const auto& [text, effectivePort, isDefaultPort] : std::vector<Case>{
             {"https://h/", 443, true},
             {"http://h/", 80, true},
             {"https://h:443/", 443, true},
             {"http://h:80/", 80, true},
             {"https://h:80/", 80, false},
             {"http://h:443/", 443, false},
             {"https://h:9000/", 9000, false},
             {"ftp://h/", std::nullopt, true},
             {"ftp://h:21/", 21, false},
         }) {
        const auto url = parsed(text);
        EXPECT_EQ(url.effectivePort(), effectivePort) << text;
        EXPECT_EQ(url.isDefaultPort(), isDefaultPort) << text;
    }
}

TEST(UrlTest, DecodesQueryItems)
{
    using Items = std::vector<Url::QueryItem>;
    struct Case {
        std::string text;
        Items items;
    };
    // Items are split at "&" and then at the first "=", so "a=1=2" has the value "1=2". A name
    // without "=" has no value, and "a=" has an empty one. Order and duplicates are kept. A plus
    // sign stays a plus sign and does not become a space, so "a+b=c%2Bd%20e" gives "a+b" and "c+d
    // e".
    for (const auto& [text, items] : std::vector<Case>{
             {"https://h/", {}},
             {"https://h/?", {}},
             {"https://h/?acl", {{"acl", std::nullopt}}},
             {"https://h/?b=2&a=1&a=0", {{"b", "2"}, {"a", "1"}, {"a", "0"}}},
             {"https://h/?a=&b", {{"a", ""}, {"b", std::nullopt}}},
             {"https://h/?a=1=2", {{"a", "1=2"}}},
             {"https://h/?a+b=c%2Bd%20e", {{"a+b", "c+d e"}}},
             {"https://h/?%E1%88%B4=bar", {{"\xE1\x88\xB4", "bar"}}},
             {"https://h/?delimiter=%2F&prefix=a/b?", {{"delimiter", "/"}, {"prefix", "a/b?"}}},
         }) {
        EXPECT_EQ(parsed(text).queryItems(), items) << text;
    }
}

TEST(UrlTest, BuildsFromComponentsWithTheHostAsAPart)
{
    auto parts = parsed("https://s3.example.com:9000/base?x=1").components();
    // Only the host changes here; the port 9000 is a part of its own and carries over into the
    // built URL.
    parts.host = "bucket." + *parts.host;
    parts.percentEncodedPath = "/a%20b.txt";
    parts.percentEncodedQuery.reset();
    const auto url = Url::fromComponents(parts);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->string(), "https://bucket.s3.example.com:9000/a%20b.txt");

    // A host that would move the rest of the URL elsewhere is refused, not joined.
    for (const std::string host : {"evil.com/x?", "evil.com#", "a@evil.com", "evil.com:1", "a b", "h%2Fx"}) {
        // Each case below starts from a copy of the parts that just built a valid URL and changes
        // one field, so that field alone can cause the refusal.
        auto bad = parts;
        bad.host = host;
        EXPECT_EQ(Url::fromComponents(bad), std::nullopt) << host;
    }

    auto relativePath = parts;
    relativePath.percentEncodedPath = "a";
    EXPECT_EQ(Url::fromComponents(relativePath), std::nullopt);

    auto unencodedPath = parts;
    unencodedPath.percentEncodedPath = "/a b";
    EXPECT_EQ(Url::fromComponents(unencodedPath), std::nullopt);

    auto queryWithFragment = parts;
    queryWithFragment.percentEncodedQuery = "a=1#b";
    EXPECT_EQ(Url::fromComponents(queryWithFragment), std::nullopt);

    // The port is still 9000 from the parsed URL, and a port needs a host to belong to.
    auto portWithoutHost = parts;
    portWithoutHost.host.reset();
    EXPECT_EQ(Url::fromComponents(portWithoutHost), std::nullopt);

    auto upperScheme = parts;
    upperScheme.scheme = "HTTP";
    EXPECT_EQ(Url::fromComponents(upperScheme)->scheme(), "http");
}

TEST(UrlTest, PercentEncodingRoundTripsEveryByte)
{
    // All 256 values are included, also zero, which std::string holds like any other byte.
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte += static_cast<char>(byte);
    }
    const auto encoded = Url::percentEncode(everyByte, true);
    EXPECT_EQ(Url::percentDecode(encoded), everyByte);
    EXPECT_TRUE(Url::parse("https://h/" + encoded).has_value());

    // The decoder is more lenient than the parser: "%41" becomes "A", while the malformed "%zz"
    // and the cut "%4" stay as they are.
    EXPECT_EQ(Url::percentDecode("%41%zz%4"), "A%zz%4");
    EXPECT_EQ(Url::percentDecode("%e2%82%ac"), "\xE2\x82\xAC");
}

} // namespace
} // namespace quillmark
