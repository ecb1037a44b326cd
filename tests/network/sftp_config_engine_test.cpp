/*
 * Checks SFTPConfigEngine along two routes: parse() on texts held in tables, and importBookmarks()
 * on files from the fixtures or a temporary folder. In the first table the expected entries are
 * also held against what `ssh -G` prints for the same text, so a wrong expectation fails as surely
 * as a wrong parser; in the table of refused files ssh has to end with an error. sshResolves()
 * does this by quoting its arguments with shellQuoted(), running the command through run() and
 * reading the printed lines back into an entry. Tests that depend on ssh begin with
 * QM_REQUIRE_SSH(), which leaves the test before anything else happens.
 */
#include "network/sftp_config_engine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include <pwd.h>
#include <unistd.h>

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

// The build has to define QM_FIXTURES_DIR as a string; the tests that read "config", "crlf-config"
// and the other fixtures all start from this path.
const std::filesystem::path fixtures = std::filesystem::path(QM_FIXTURES_DIR) / "ssh";

// The defaults are what parse() gives a block that sets nothing: no user, port 22, no identity
// file. The host name has no default because it isn't always the alias as written: "Host DB" is
// expected as entry("DB", "db", "u"), in lower case.
Entry entry(std::string alias, std::string hostName, std::string user = "", std::int64_t port = 22,
            std::optional<std::string> identityFile = std::nullopt)
{
    // The braces fill the fields by position. Three strings stand in a row, so swapping two of
    // them would still compile and put values in the wrong fields.
    return {std::move(alias), std::move(hostName), std::move(user), port, std::move(identityFile)};
}

// A configuration text and the entries it gives.
struct ParseCase {
    // Goes into SCOPED_TRACE, so a failure tells which row it came from.
    const char* name;
    std::string text;
    // Compared as a vector, so order counts: aliases stand in the order in which the text first
    // names them. "Host a", then "Host b a", gives a before b.
    Entries expected;
};

// What a shell command printed, and whether it ended well.
std::pair<std::string, bool> run(const std::string& command)
{
    std::string output;
    // The pipe carries standard output alone. A command that writes to standard error has to
    // redirect it itself, as both callers do.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {"", false};
    }
    char buffer[4096];
    // A length of 0 means the end or a read error. The length is passed on to append() because the
    // buffer has no terminating zero.
    while (const auto length = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, length);
    }
    // pclose() waits for the shell and returns its status, which is 0 only for a normal exit with
    // code 0; a program the shell can't find gives 127 and so false. The output is read to its end
    // first, since closing early could stop a command that is still writing and make it look
    // failed.
    return {output, pclose(pipe) == 0};
}

// Inside single quotes the shell takes every character as it is, except the single quote. That one
// is written by closing the quotes, adding an escaped quote and opening them again: a'b becomes
// 'a'\''b'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The host, user and port that `ssh -G` resolves for an alias of a file, or
// nothing when ssh refuses the file.
std::optional<Entry> sshResolves(const std::filesystem::path& config, const std::string& alias)
{
    // -G prints the resolved settings without connecting, and -F makes ssh read this file in place
    // of the user's and the system's own, which could otherwise change the answer. The "--" keeps
    // an alias that begins with a dash from being read as an option. Error messages are dropped,
    // so a refusal shows in the exit status alone.
    const auto [output, ok] =
        run("ssh -G -F " + shellQuoted(config.string()) + " -- " + shellQuoted(alias) + " 2>/dev/null");
    if (!ok) {
        return std::nullopt;
    }
    // Port 0 occurs in no expectation, so output without a port line fails the comparison. The
    // identity file stays empty because it is never read back from ssh.
    Entry resolved{alias, "", "", 0, std::nullopt};
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Each line is a keyword in lower case, a space and the value. Cutting at the first space
        // only keeps values with spaces whole: "user al ice" gives "al ice". A line without a
        // space is all keyword, with an empty value.
        const auto space = line.find(' ');
        const auto key = line.substr(0, space);
        const auto value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (key == "hostname") {
            resolved.hostName = value;
        } else if (key == "user") {
            resolved.user = value;
        } else if (key == "port") {
            resolved.port = std::stoll(value);
        }
    }
    return resolved;
}

// ssh itself is the reference: skipped with a clear message where it is not
// installed, a failure where the services are required.
bool sshIsInstalled()
{
    // Only the exit status matters. The version goes to standard error, and the redirection takes
    // it into the pipe and out of the test log.
    return run("ssh -V 2>&1").second;
}

// Has to be a macro: FAIL() and GTEST_SKIP() return from the function they stand in, so in a
// helper function they would leave the test running. QM_REQUIRE_SERVICES counts only when it is
// exactly "1"; unset or with another value, the test is skipped.
#define QM_REQUIRE_SSH()                                                                                               \
    do {                                                                                                               \
        if (!sshIsInstalled()) {                                                                                       \
            const char* required = std::getenv("QM_REQUIRE_SERVICES");                                                 \
            if (required != nullptr && std::string(required) == "1") {                                                 \
                FAIL() << "ssh (OpenSSH) is not installed; it is the reference of this table";                         \
            }                                                                                                          \
            GTEST_SKIP() << "ssh (OpenSSH) is not installed; this table is checked against `ssh -G`";                  \
        }                                                                                                              \
    } while (false)

// The user ssh falls back to: the one running it.
std::string localUser()
{
    // getpwuid() gives null for a user id without an account entry. The name is copied into the
    // returned string because it lies in storage that later calls may overwrite.
    const auto* account = getpwuid(getuid());
    return account != nullptr ? account->pw_name : "";
}

// Each case: the entries the import gives, and for every one of them the
// host, user and port that `ssh -G -F file alias` gives (an empty user is
// ssh's local user). The import follows ssh where its own first reading did
// not: Match blocks apply, the first value wins, an alias gives one entry,
// lines end at LF only, single quotes and backslashes quote.
TEST(SFTPConfigEngineTest, EveryAliasGetsTheHostUserAndPortSshResolves)
{
    // A skip here leaves out the parse() checks of this table too, not just the comparison with
    // ssh.
    QM_REQUIRE_SSH();
    // Values come from every block that matches, not only from the one that names the alias. With
    // "Match host app*,!app2", app1 gets user m, while the negation keeps app2 out; "Match !host
    // db" then gives both port 3, and db gets port 4 from "originalhost DB", where case is
    // ignored. In the first-value row "web?" needs one more character than "web" has, so it is "*"
    // that gives web the user x, and the later y comes too late.
    const ParseCase cases[] = {
        {"several aliases share a block",
         "Host web db\nHostName 10.0.0.5\nUser deploy\nPort 2222\n",
         {entry("web", "10.0.0.5", "deploy", 2222), entry("db", "10.0.0.5", "deploy", 2222)}},
        {"defaults: the alias as host name, no user, port 22", "Host lonely\n", {entry("lonely", "lonely")}},
        {"patterns and negations are no aliases; the first value wins",
         "Host * *.internal web? !bastion\nUser x\nHost * web\nUser y\n",
         {entry("web", "web", "x")}},
        {"keywords are case-insensitive, with or without \"=\"",
         "Host a\nHOSTNAME=example\nHost b\nhostname = example\nHost c\nHostName =example\nHost d\nHostName\texample\n",
         {entry("a", "example"), entry("b", "example"), entry("c", "example"), entry("d", "example")}},
        {"a trailing comment is cut, comment lines are skipped",
         "# all hosts\nHost a # first\n   # indented\n\tUser alice # admin\nPort 2200\t#x\n",
         {entry("a", "a", "alice", 2200)}},
        {"the first of repeated lines wins",
         "Host a\nUser one\nUser two\nPort 1\nPort 2\n",
         {entry("a", "a", "one", 1)}},
        {"the highest port", "Host a\nPort 65535\n", {entry("a", "a", "", 65535)}},
        {"the keyword ends at the first space, so \"=\" in a value stays",
         "Host c\nUser=x=y\n",
         {entry("c", "c", "x=y")}},
        {"other keywords are ignored", "Host a\nProxyJump b\nForwardAgent yes\n", {entry("a", "a")}},
        {"settings before the first Host apply to every host",
         "User root\nPort 2222\nHost a\nUser other\n",
         {entry("a", "a", "root", 2222)}},
        {"an alias in two blocks is one entry with the values found first",
         "Host a\nUser one\nHost b a\nUser two\nPort 2\n",
         {entry("a", "a", "one", 2), entry("b", "b", "two", 2)}},
        {"host names are in lower case, as ssh connects to them",
         "Host Web\nHostName X.Example\nUser Bob\n",
         {entry("Web", "x.example", "Bob")}},
        {"%h in HostName is the alias", "Host a\nHostName %h.example.com\n", {entry("a", "a.example.com")}},
        // Match blocks that depend on the file alone apply as ssh applies them.
        {"Match all applies to every host",
         "Host a\nUser u\nMatch all\nUser x\nPort 2\nHost b\nUser v\n",
         {entry("a", "a", "u", 2), entry("b", "b", "x", 2)}},
        {"Match host weighs the HostName found so far, originalhost the alias",
         "Host a\nHostName real\nMatch host real\nUser viah\nMatch originalhost a\nPort 2\n",
         {entry("a", "real", "viah", 2)}},
        {"Match host before any HostName weighs the alias",
         "Host a\nMatch host a\nHostName viamatch\n",
         {entry("a", "viamatch")}},
        {"Match patterns: wildcards, negation, case and \"!\" before the criterion",
         "Host app1 app2 db\nMatch host app*,!app2\nUser m\nMatch !host db\nPort 3\nMatch originalhost DB\nPort 4\n",
         {entry("app1", "app1", "m", 3), entry("app2", "app2", "", 3), entry("db", "db", "", 4)}},
        {"Match host ignores case", "Host a\nHostName XA\nMatch host xa\nUser m\n", {entry("a", "xa", "m")}},
        {"Match blocks with other criteria are not applied",
         "Host a\nMatch exec false\nUser e\nMatch user nobody\nUser f\nMatch localuser nobody\nPort 4\n"
         "Match canonical\nPort 5\nMatch host a user nobody\nPort 6\n",
         {entry("a", "a")}},
        {"a Match line ends the Host block before it",
         "Host a\nMatch user nobody\nHostName evil.example.com\nUser x\n",
         {entry("a", "a")}},
        // An alias its own line negates is none; negations match case.
        {"an alias negated on its line", "Host db !db app\nHostName h\n", {entry("app", "h")}},
        {"a negated pattern", "Host db1 db2 app !db*\nUser u\n", {entry("app", "app", "u")}},
        {"a negation that matches one character", "Host db1 db22 !db?\n", {entry("db22", "db22")}},
        {"negations match case", "Host DB !db\nUser u\n", {entry("DB", "db", "u")}},
        {"a negation on another Host line does not count",
         "Host !db\nUser x\nHost db\nUser u\n",
         {entry("db", "db", "u")}},
        // Lines end at LF only: ssh reads a CR, VT, FF or Unicode separator
        // inside a line as part of a word.
        {"a CR inside a line is no line break",
         "Host x\rHostName evil.example\n",
         {entry("evil.example", "evil.example")}},
        {"CRLF ends a line", "Host a\r\nUser r\r\n", {entry("a", "a", "r")}},
        {"VT, FF, NEL, LS and PS are no line breaks",
         "Host b\x0BUser vt\nHost c\x0CUser ff\nHost d\xC2\x85User nel\nHost e\xE2\x80\xA8User ls\n"
         "Host f\xE2\x80\xA9User ps\n",
         {entry("vt", "vt"), entry("ff", "ff"), entry("nel", "nel"), entry("ls", "ls"), entry("ps", "ps")}},
        {"aliases are split at spaces and tabs",
         "Host \t one\t\ttwo   three \n",
         {entry("one", "one"), entry("two", "two"), entry("three", "three")}},
        // Quotes, double and single, and backslashes as ssh reads them.
        {"quoted values",
         "Host a\nHostName \"q.example.com\"\nPort \"2200\"\nUser \"alice\"\n",
         {entry("a", "q.example.com", "alice", 2200)}},
        {"single quotes are removed too", "Host 'q'\nUser 'al ice'\n", {entry("q", "q", "al ice")}},
        {"a quoted value with \"=\"", "Host a\nHostName=\"q.example.com\"\n", {entry("a", "q.example.com")}},
        {"quotes inside a word", "Host a\nUser \"al\"ice\n", {entry("a", "a", "alice")}},
        {"quotes of the other kind stay",
         "Host a\nUser 'x\"y'\nHost b\nUser \"x'y\"\n",
         {entry("a", "a", "x\"y"), entry("b", "b", "x'y")}},
        {"backslashes escape",
         "Host a\nUser x\\ y\nHost b\nUser \"a\\\"b\"\n",
         {entry("a", "a", "x y"), entry("b", "b", "a\"b")}},
        {"quoted aliases", "Host \"web\" \"db\"\n", {entry("web", "web"), entry("db", "db")}},
        {"an alias ssh could not connect to is skipped",
         "Host \"my host\" web \"tab\there\" a,b -x\nUser u\n",
         {entry("web", "web", "u")}},
        // "#" begins a comment only at the start of a word.
        {"\"#\" inside a word stays", "Host a#1 b\nHostName h#x\n", {entry("a#1", "h#x"), entry("b", "h#x")}},
        {"\"#\" inside quotes stays", "Host a\nUser \"a #b\"\n", {entry("a", "a", "a #b")}},
        {"only a Match block gives nothing", "Match all\nUser x\n", {}},
        {"no Host line gives nothing", "User x\nPort 2\n", {}},
        {"an empty text gives nothing", "", {}},
    };
    // Every case writes to the same file name, so the ssh runs of one case have to end before the
    // next case is written.
    const test::TemporaryFolder folder;
    const auto me = localUser();
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        // EXPECT lets the case go on after a mismatch, so the log also shows whether ssh sides
        // with the table.
        EXPECT_EQ(SFTPConfigEngine::parse(text), expected);
        const auto config = folder.write("config", text);
        // Goes over the expected entries, not the parsed ones, so ssh judges the table itself.
        // Aliases the import skips, such as "my host", are not asked about, and a row that expects
        // nothing starts no ssh.
        for (const auto& wanted : expected) {
            SCOPED_TRACE(wanted.alias);
            const auto resolved = sshResolves(config, wanted.alias);
            // ASSERT, because the lines below dereference the optional. It leaves the whole test,
            // so later cases don't run.
            ASSERT_TRUE(resolved.has_value()) << "ssh refuses the file";
            EXPECT_EQ(resolved->hostName, wanted.hostName);
            // ssh prints a user even when the file sets none, whereas the entry leaves it empty;
            // the empty user is therefore replaced by the local one before comparing.
            EXPECT_EQ(resolved->user, wanted.user.empty() ? me : wanted.user);
            EXPECT_EQ(resolved->port, wanted.port);
        }
    }
}

// ssh expands "~" in IdentityFile, so the import's own reading is shown
// here: the first value, without its quotes, with spaces and the tilde kept.
TEST(SFTPConfigEngineTest, IdentityFilesKeepTheirFirstValueWithoutQuotes)
{
    // Single quotes left inside double ones are removed as well, so "'~/c'" gives ~/c. This
    // differs from User in the table above, where "x'y" keeps its inner quote.
    const ParseCase cases[] = {
        {"quotes removed, spaces and the tilde kept",
         "Host a\nIdentityFile \"~/.ssh/my key\"\nHost b\nIdentityFile '~/.ssh/b'\nHost c\nIdentityFile \"'~/c'\"\n",
         {entry("a", "a", "", 22, "~/.ssh/my key"), entry("b", "b", "", 22, "~/.ssh/b"),
          entry("c", "c", "", 22, "~/c")}},
        {"\"=\" in a value stays",
         "Host a\nIdentityFile ~/.ssh/id=rsa\nHost b\nIdentityFile = ~/.ssh/b=1\n",
         {entry("a", "a", "", 22, "~/.ssh/id=rsa"), entry("b", "b", "", 22, "~/.ssh/b=1")}},
        {"the first one wins",
         "Host a\nIdentityFile ~/first\nIdentityFile ~/second\n",
         {entry("a", "a", "", 22, "~/first")}},
        {"\"#\" inside a word or quotes stays",
         "Host a\nIdentityFile ~/.ssh/key#1\nHost b\nIdentityFile \"~/.ssh/my #1 key\" # comment\n",
         {entry("a", "a", "", 22, "~/.ssh/key#1"), entry("b", "b", "", 22, "~/.ssh/my #1 key")}},
    };
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        // Only parse() is involved, so this test runs without ssh installed.
        EXPECT_EQ(SFTPConfigEngine::parse(text), expected);
    }
}

// Files ssh refuses as a whole: the import reads what it can of them and
// skips the lines ssh would stop at.
TEST(SFTPConfigEngineTest, LinesSshRefusesAreSkipped)
{
    QM_REQUIRE_SSH();
    // A rejected value doesn't count as the first one. In the port row 0, 70000, -22 and a number
    // too large for 64 bits are passed over and 2200 is taken; likewise an empty User leaves room
    // for "User u". A broken Host or Match line still ends the block before it, so "User x" and
    // "Port 2" don't reach a, which keeps no user and port 22.
    const ParseCase cases[] = {
        {"an empty alias", "Host \"\"\nUser u\nHost \"\" a\n", {entry("a", "a")}},
        {"a port must be a number from 1 to 65535",
         "Host a\nPort 0\nPort 70000\nPort -22\nPort 99999999999999999999\nPort 2200\n",
         {entry("a", "a", "", 2200)}},
        {"lines without a value", "Host a\nUser\nUser =\nPort\n", {entry("a", "a")}},
        {"a quote left open spoils its line", "Host a\nHostName \"q.example.com\nPort \"22\n", {entry("a", "a")}},
        {"quotes that leave two words spoil their line",
         "Host a\nHostName \"q.example.com\" evil.example.com\n",
         {entry("a", "a")}},
        {"a Host line with a quote left open names no alias, and its lines go nowhere",
         "Host a\nHost \"b c\nUser x\nMatch host \"a\nPort 2\n",
         {entry("a", "a")}},
        {"an empty value is no value", "Host a\nHostName=\nUser \"\"\nUser u\n", {entry("a", "a", "u")}},
    };
    const test::TemporaryFolder folder;
    for (const auto& [name, text, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SFTPConfigEngine::parse(text), expected);
        // Confirms that the row belongs in this table: a text ssh accepts should be in the first
        // one. A missing ssh would give the same empty result, which is why the check at the top
        // of the test is needed here.
        EXPECT_EQ(sshResolves(folder.write("config", text), "a"), std::nullopt) << "ssh reads the file";
    }
}

TEST(SFTPConfigEngineTest, ImportsTheHostsOfAConfigurationFile)
{
    // Taken before the import so that each creation time can be bounded from both sides without
    // knowing it exactly. The bounds include equality, as a coarse clock may give the same time
    // twice.
    const auto before = Date::now();
    const auto bookmarks = SFTPConfigEngine::importBookmarks(fixtures / "config");
    // The settings above the first Host line apply to every host, and come first.
    const Entries expected{
        entry("web", "10.0.0.5", "nobody", 2020),
        entry("db", "10.0.0.5", "nobody", 2020),
        entry("bastion", "bastion.example.com", "nobody", 2020, "~/.ssh/keys/ops key"),
        // Its "Match host gitlab" does not match its HostName.
        entry("gitlab", "gitlab.example.com", "nobody", 2020, "~/.ssh/id=rsa"),
        entry("bare", "bare", "nobody", 2020),
    };
    // The loop indexes the bookmarks by the number of expected entries, so a shorter list has to
    // stop the test here.
    ASSERT_EQ(bookmarks.size(), expected.size());
    // A set drops duplicates, so its size equals the number of entries only if no two bookmarks
    // share an id.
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
        // Compares two optionals: entries without an identity file must give none rather than an
        // empty path, and "~/.ssh/keys/ops key" must arrive with its tilde and space unchanged.
        EXPECT_EQ(bookmark.identityFilePath, expected[i].identityFile);
        EXPECT_EQ(bookmark.sandboxProfileKey, std::nullopt);
        EXPECT_GE(bookmark.createdAt, before);
        EXPECT_LE(bookmark.createdAt, Date::now());
    }
    EXPECT_EQ(ids.size(), expected.size());
}

TEST(SFTPConfigEngineTest, ReadsAFileWithCRLFLineEndings)
{
    // A CR left at a line's end would show up in the values below, for instance as the last
    // character of the host name or behind the digits of the port.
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
    // A readable file without hosts is an empty result, not an error.
    EXPECT_TRUE(SFTPConfigEngine::importBookmarks(fixtures / "no-hosts-config").empty());
}

TEST(SFTPConfigEngineTest, AByteOrderMarkIsNotPartOfTheFirstLine)
{
    const test::TemporaryFolder folder;
    // The mark is the three bytes EF BB BF. Left in place it would become part of the first word,
    // "Host" would not be recognised and no bookmark would come out. In the literal the escape
    // ends at the "H"; a following letter from A to F would be read as another hex digit.
    const auto bookmarks = SFTPConfigEngine::importBookmarks(folder.write("config", "\xEF\xBB\xBFHost marked\n"));
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0].name, "marked (SSH)");
}

TEST(SFTPConfigEngineTest, UnreadableFilesFailWithTheReadingError)
{
    const test::TemporaryFolder folder;
    // Each row pairs a file with the one error code it must give, so callers can tell a wrong
    // encoding from a missing file or a folder.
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
            // Reached only when the import throws nothing. It records the failure and lets the
            // remaining rows run; an exception of another type isn't caught here and ends the test
            // as failed.
            ADD_FAILURE() << "no error";
        } catch (const std::filesystem::filesystem_error& failure) {
            // Two error codes are equal only if their categories match as well as their numbers.
            // The import therefore has to throw codes of the generic category, which is what
            // make_error_code() builds from std::errc.
            EXPECT_EQ(failure.code(), std::make_error_code(error));
            EXPECT_EQ(failure.path1(), file);
        }
    }
}

TEST(SFTPConfigEngineTest, TheSameAliasTwiceGivesOneBookmark)
{
    const auto entries = SFTPConfigEngine::parse("Host twin\nUser a\nHost twin\nUser b\n");
    ASSERT_EQ(entries.size(), 1u);
    // The second block adds no entry, and its user b loses to the a found first.
    EXPECT_EQ(entries[0], entry("twin", "twin", "a"));
    const auto first = entries[0].toBookmark();
    // Converting one entry twice must give two ids: the id belongs to the bookmark and isn't
    // derived from the entry.
    const auto second = entries[0].toBookmark();
    EXPECT_EQ(first.name, "twin (SSH)");
    EXPECT_NE(second.id, first.id);
}

TEST(SFTPConfigEngineTest, EntriesCompareOverEveryField)
{
    // The tables above rely on this comparison; a field it left out would go untested there. Each
    // variant below therefore changes exactly one field of this entry, the last two by going back
    // to the defaults, port 22 and no identity file.
    const auto base = entry("a", "h", "u", 2222, "~/k");
    EXPECT_EQ(base, entry("a", "h", "u", 2222, "~/k"));
    for (const auto& different :
         {entry("b", "h", "u", 2222, "~/k"), entry("a", "x", "u", 2222, "~/k"), entry("a", "h", "x", 2222, "~/k"),
          entry("a", "h", "u", 22, "~/k"), entry("a", "h", "u", 2222, std::nullopt)}) {
        EXPECT_NE(different, base);
    }
}

} // namespace
} // namespace quillmark
