#include "network/sftp_config_engine.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <span>
#include <unordered_set>

#include "support/temporary_folder.hpp"

namespace quillmark {

// Readable failures of the tables below.
void PrintTo(const SFTPConfigEngine::SSHHostEntry& entry, std::ostream* out)
{
    *out << "{" << entry.alias << ", " << entry.hostName << ", \"" << entry.user << "\", " << entry.port << ", "
         << entry.identityFile.value_or("(none)") << "}";
}

namespace {

using Entry = SFTPConfigEngine::SSHHostEntry;
using Entries = std::vector<Entry>;

const std::filesystem::path fixtures = std::filesystem::path(QM_FIXTURES_DIR) / "ssh";

Entry entry(std::string alias, std::string hostName, std::string user = "", std::int64_t port = 22,
            std::optional<std::string> identityFile = std::nullopt)
{
    return {std::move(alias), std::move(hostName), std::move(user), port, std::move(identityFile)};
}

// A configuration text and the entries it gives.
struct ParseCase {
    const char* name;
    std::string text;
    Entries expected;
};

void expectParses(std::span<const ParseCase> cases)
{
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SFTPConfigEngine::parse(text), expected);
    }
}

TEST(SFTPConfigEngineTest, ParsesHostBlocks)
{
    const ParseCase cases[] = {
        {"several aliases share a block",
         "Host web db\nHostName 10.0.0.5\nUser deploy\nPort 2222\n",
         {entry("web", "10.0.0.5", "deploy", 2222), entry("db", "10.0.0.5", "deploy", 2222)}},
        {"defaults: the alias as host name, no user, port 22", "Host lonely\n", {entry("lonely", "lonely")}},
        {"an empty HostName falls back to the alias", "Host a\nHostName=\n", {entry("a", "a")}},
        {"patterns and negations give no entry",
         "Host * *.internal web? !bastion\nUser x\nHost * web\nUser y\n",
         {entry("web", "web", "y")}},
        {"keywords are case-insensitive, with or without \"=\"",
         "Host a\nHOSTNAME=example\nHost b\nhostname = example\nHost c\nHostName =example\nHost d\nHostName\texample\n",
         {entry("a", "example"), entry("b", "example"), entry("c", "example"), entry("d", "example")}},
        {"a trailing comment is cut, comment lines are skipped",
         "# all hosts\nHost a # first\n   # indented\n\tUser alice # admin\n",
         {entry("a", "a", "alice")}},
        {"a later line replaces an earlier one",
         "Host a\nUser one\nUser two\nPort 1\nPort 2\n",
         {entry("a", "a", "two", 2)}},
        {"a port must be a number from 1 to 65535",
         "Host a\nPort 2200\nPort 0\nPort 70000\nPort ssh\nPort -22\nPort 99999999999999999999\n",
         {entry("a", "a", "", 2200)}},
        {"the highest port", "Host a\nPort 65535\n", {entry("a", "a", "", 65535)}},
        {"IdentityFile loses its quotes and keeps spaces and the tilde",
         "Host a\nIdentityFile \"~/.ssh/my key\"\nHost b\nIdentityFile '~/.ssh/b'\nHost c\nIdentityFile \"'~/c'\"\n",
         {entry("a", "a", "", 22, "~/.ssh/my key"), entry("b", "b", "", 22, "~/.ssh/b"),
          entry("c", "c", "", 22, "~/c")}},
        {"the keyword ends at the first space, so \"=\" in a value stays",
         "Host a\nIdentityFile ~/.ssh/id=rsa\nHost b\nIdentityFile = ~/.ssh/b=1\nHost c\nUser=x=y\n",
         {entry("a", "a", "", 22, "~/.ssh/id=rsa"), entry("b", "b", "", 22, "~/.ssh/b=1"), entry("c", "c", "x=y")}},
        {"lines without a value or keyword are skipped", "Host a\nUser\nUser =\n= alice\nPort\n", {entry("a", "a")}},
        {"settings before the first Host are dropped", "User root\nPort 2222\nHost a\n", {entry("a", "a")}},
        {"other keywords are ignored", "Host a\nProxyJump b\nInclude other\nForwardAgent yes\n", {entry("a", "a")}},
        {"only a Match block gives nothing", "Match all\nUser x\n", {}},
        {"no Host line gives nothing", "User x\nPort 2\n", {}},
        {"an empty text gives nothing", "", {}},
        {"the same alias twice gives two entries",
         "Host a\nUser one\nHost a\nUser two\n",
         {entry("a", "a", "one"), entry("a", "a", "two")}},
        {"CR, CRLF and Unicode line separators end lines",
         "Host a\rUser r\r\nHost b\xC2\x85User nel\xE2\x80\xA8Host c\xE2\x80\xA9User ps\x0BHost d\x0CUser ff",
         {entry("a", "a", "r"), entry("b", "b", "nel"), entry("c", "c", "ps"), entry("d", "d", "ff")}},
        {"aliases are split at spaces and tabs",
         "Host \t one\t\ttwo   three \n",
         {entry("one", "one"), entry("two", "two"), entry("three", "three")}},
    };
    expectParses(cases);
}

// Where ssh would use another host or user for an alias than the lines seem
// to say at first sight.
TEST(SFTPConfigEngineTest, ReadsBlocksQuotesAndCommentsAsSshDoes)
{
    const ParseCase cases[] = {
        // A Match line starts a block of its own, which is not read.
        {"lines after Match belong to it, not to the Host before",
         "Host a\nMatch user x\nHostName evil.example.com\nUser x\n",
         {entry("a", "a")}},
        {"the next Host line ends the Match block",
         "Host a\nUser u\nMatch all\nUser x\nPort 2\nHost b\nUser v\n",
         {entry("a", "a", "u"), entry("b", "b", "v")}},
        {"Match in any case, with \"=\"", "Host a\nmatch=host a\nPort 2200\nMATCH all\nUser x\n", {entry("a", "a")}},
        // ssh never applies a block to an alias its own line negates.
        {"an alias negated on its line", "Host db !db app\nHostName h\n", {entry("app", "h")}},
        {"a negated pattern", "Host db1 db2 app !db*\nUser u\n", {entry("app", "app", "u")}},
        {"a negation that matches one character", "Host db1 db22 !db?\n", {entry("db22", "db22")}},
        {"negations ignore case", "Host DB !db\nHost Web !WEB\n", {}},
        {"a negation on another Host line does not count",
         "Host !db\nUser x\nHost db\nUser u\n",
         {entry("db", "db", "u")}},
        // Double quotes go for every keyword.
        {"quoted values",
         "Host a\nHostName \"q.example.com\"\nPort \"2200\"\nUser \"alice\"\n",
         {entry("a", "q.example.com", "alice", 2200)}},
        {"a quoted value with \"=\"", "Host a\nHostName=\"q.example.com\"\n", {entry("a", "q.example.com")}},
        {"quotes inside a word", "Host a\nUser \"al\"ice\n", {entry("a", "a", "alice")}},
        {"an empty quoted value is no value", "Host a\nUser u\nUser \"\"\n", {entry("a", "a", "u")}},
        {"a quote left open spoils its line", "Host a\nHostName \"q.example.com\nPort \"22\n", {entry("a", "a")}},
        {"quotes that leave two words spoil their line",
         "Host a\nHostName \"q.example.com\" evil.example.com\n",
         {entry("a", "a")}},
        {"quoted aliases", "Host \"web\" \"db\"\n", {entry("web", "web"), entry("db", "db")}},
        {"a quoted alias with a space is skipped, not split",
         "Host \"my host\" web \"tab\there\"\nUser u\n",
         {entry("web", "web", "u")}},
        {"a Host line with a quote left open names no alias, and its lines go nowhere",
         "Host a\nUser u\nHost \"b c\nUser x\n",
         {entry("a", "a", "u")}},
        // "#" begins a comment only at the start of a word.
        {"a comment after white space",
         "Host a\nUser alice # admin\nPort 2200\t#x\n",
         {entry("a", "a", "alice", 2200)}},
        {"\"#\" inside a word stays",
         "Host a#1 b\nHostName h#x\nIdentityFile ~/.ssh/key#1\n",
         {entry("a#1", "h#x", "", 22, "~/.ssh/key#1"), entry("b", "h#x", "", 22, "~/.ssh/key#1")}},
        {"\"#\" inside quotes stays",
         "Host a\nIdentityFile \"~/.ssh/my #1 key\"\nUser \"a #b\"\n",
         {entry("a", "a", "a #b", 22, "~/.ssh/my #1 key")}},
    };
    expectParses(cases);
}

TEST(SFTPConfigEngineTest, ImportsTheHostsOfAConfigurationFile)
{
    const auto before = Date::now();
    const auto bookmarks = SFTPConfigEngine::importBookmarks(fixtures / "config");
    const Entries expected{
        entry("web", "10.0.0.5", "deploy", 2222),
        entry("db", "10.0.0.5", "deploy", 2222),
        entry("bastion", "bastion.example.com", "ops", 22, "~/.ssh/keys/ops key"),
        // Its "User git" stands in a Match block.
        entry("gitlab", "gitlab.example.com", "", 22, "~/.ssh/id=rsa"),
        entry("bare", "bare"),
    };
    ASSERT_EQ(bookmarks.size(), expected.size());
    std::set<Uuid> ids;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].alias);
        const auto& bookmark = bookmarks[i];
        ids.insert(bookmark.id);
        EXPECT_EQ(bookmark.name, expected[i].alias + " (SSH)");
        EXPECT_EQ(bookmark.storageProtocol, StorageProtocol::sftp);
        EXPECT_EQ(bookmark.endpoint, expected[i].hostName);
        EXPECT_EQ(bookmark.region, "");
        EXPECT_EQ(bookmark.bucket, "");
        EXPECT_EQ(bookmark.accessKeyOrUsername, expected[i].user);
        EXPECT_EQ(bookmark.port, expected[i].port);
        EXPECT_EQ(bookmark.initialPath, "/");
        EXPECT_FALSE(bookmark.usePathStyle);
        EXPECT_EQ(bookmark.identityFilePath, expected[i].identityFile);
        EXPECT_EQ(bookmark.sandboxProfileKey, std::nullopt);
        EXPECT_GE(bookmark.createdAt, before);
        EXPECT_LE(bookmark.createdAt, Date::now());
    }
    EXPECT_EQ(ids.size(), expected.size());
}

TEST(SFTPConfigEngineTest, ReadsAFileWithCRLFLineEndings)
{
    const auto bookmarks = SFTPConfigEngine::importBookmarks(fixtures / "crlf-config");
    ASSERT_EQ(bookmarks.size(), 3u);
    EXPECT_EQ(bookmarks[0].name, "alpha (SSH)");
    EXPECT_EQ(bookmarks[1].name, "beta (SSH)");
    EXPECT_EQ(bookmarks[1].endpoint, "alpha.example.com");
    EXPECT_EQ(bookmarks[1].accessKeyOrUsername, "root");
    EXPECT_EQ(bookmarks[1].port, 8022);
    EXPECT_EQ(bookmarks[2].endpoint, "gamma");
    EXPECT_EQ(bookmarks[2].identityFilePath, "~/.ssh/gamma");
}

TEST(SFTPConfigEngineTest, AFileWithoutHostsGivesNoBookmarks)
{
    EXPECT_TRUE(SFTPConfigEngine::importBookmarks(fixtures / "no-hosts-config").empty());
}

TEST(SFTPConfigEngineTest, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    const test::TemporaryFolder folder;
    const auto bookmarks = SFTPConfigEngine::importBookmarks(folder.write("config", "\xEF\xBB\xBFHost marked\n"));
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0].name, "marked (SSH)");
}

TEST(SFTPConfigEngineTest, UnreadableFilesFailWithTheReadingError)
{
    const test::TemporaryFolder folder;
    const struct {
        const char* name;
        std::filesystem::path file;
        std::errc error;
    } cases[] = {
        {"not UTF-8", fixtures / "latin1-config", std::errc::illegal_byte_sequence},
        {"missing", folder.path() / "absent", std::errc::no_such_file_or_directory},
        {"a folder", folder.path(), std::errc::is_a_directory},
    };
    for (const auto& [name, file, error] : cases) {
        SCOPED_TRACE(name);
        try {
            SFTPConfigEngine::importBookmarks(file);
            ADD_FAILURE() << "no error";
        } catch (const std::filesystem::filesystem_error& failure) {
            EXPECT_EQ(failure.code(), std::make_error_code(error));
            EXPECT_EQ(failure.path1(), file);
        }
    }
}

TEST(SFTPConfigEngineTest, TheSameAliasTwiceGivesTwoBookmarks)
{
    const auto entries = SFTPConfigEngine::parse("Host twin\nUser a\nHost twin\nUser a\n");
    ASSERT_EQ(entries.size(), 2u);
    const auto first = entries[0].toBookmark();
    const auto second = entries[1].toBookmark();
    EXPECT_EQ(first.name, "twin (SSH)");
    EXPECT_EQ(second.name, first.name);
    EXPECT_NE(second.id, first.id);
}

TEST(SFTPConfigEngineTest, EntriesCompareAndHashOverEveryField)
{
    const auto base = entry("a", "h", "u", 2222, "~/k");
    std::unordered_set<Entry> set{base, base};
    EXPECT_EQ(set.size(), 1u);
    for (const auto& different :
         {entry("b", "h", "u", 2222, "~/k"), entry("a", "x", "u", 2222, "~/k"), entry("a", "h", "x", 2222, "~/k"),
          entry("a", "h", "u", 22, "~/k"), entry("a", "h", "u", 2222, std::nullopt)}) {
        EXPECT_NE(different, base);
        set.insert(different);
    }
    EXPECT_EQ(set.size(), 6u);
    EXPECT_EQ(std::hash<Entry>{}(base), std::hash<Entry>{}(entry("a", "h", "u", 2222, "~/k")));
}

} // namespace
} // namespace quillmark
