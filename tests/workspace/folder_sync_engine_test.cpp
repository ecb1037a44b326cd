/*
 * Exercises FolderSyncEngine::computeDiff, which takes a source and a target listing with their
 * root folders and returns a DiffSummary of sorted entries, counters and bytes to send. Small
 * builders make the StorageItem values, so a test names just the path, size, tag or name it cares
 * about. Two parameterized suites cover how a file gets its key below the root and how a pair with
 * one key is judged by size and tag. The remaining tests cover which storage protocols have
 * comparable tags, duplicates, ordering, mirror deletes and a mixed listing. The tests share no
 * changing state, so they can run in any order.
 */
#include "workspace/folder_sync_engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Summary = FolderSyncEngine::DiffSummary;

// The item name is the text after the last slash unless one is passed: "/photos/a.jpg" gives
// "a.jpg", and a path ending in a slash gives an empty name. Passing a name lets it differ from
// the path, which shows whether a key came from the one or the other.
StorageItem fileAt(const std::string& path, std::int64_t size = 1, std::optional<std::string> etag = std::nullopt,
                   std::optional<std::string> name = std::nullopt)
{
    const auto slash = path.find_last_of('/');
    std::string fileName = name ? *name : (slash == std::string::npos ? path : path.substr(slash + 1));
    return StorageItem(std::nullopt, std::move(fileName), path, false, false, size, std::nullopt, std::move(etag),
                       std::nullopt);
}

// Expects a path that ends in a slash, because the last character is dropped without a look:
// "/src/photos/" becomes "/src/photos" and then the name "photos". The item itself keeps the full
// path with its slash.
StorageItem folderAt(const std::string& path)
{
    const auto trimmed = path.substr(0, path.size() - 1);
    return StorageItem(std::nullopt, trimmed.substr(trimmed.find_last_of('/') + 1), path, true, false, 0, std::nullopt,
                       std::nullopt, std::nullopt);
}

// Returns the keys in the order of the entries, so callers can check sorting and membership in one
// comparison. It also checks that each entry's id equals its relative path; a mismatch fails the
// test but still lets the whole list be built.
std::vector<std::string> relativePaths(const Summary& summary)
{
    std::vector<std::string> paths;
    for (const auto& entry : summary.entries) {
        EXPECT_EQ(entry.id(), entry.relativePath());
        paths.push_back(entry.relativePath());
    }
    return paths;
}

// How one listed file is keyed below its folder.
struct KeyCase {
    // Passed to computeDiff exactly as written, so extra or absent slashes are part of the case.
    std::string rootPath;
    std::string itemPath;
    std::optional<std::string> itemName; // the last path component when absent
    std::optional<std::string> key;      // no entry at all when absent
};

class FolderSyncKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FolderSyncKeys, KeyOfASourceFile)
{
    const auto& c = GetParam();
    // With an empty target listing and mirror mode off, the one file can show up just as an
    // upload, so whatever key the entry has comes from the source side.
    const auto summary =
        FolderSyncEngine::computeDiff({fileAt(c.itemPath, 1, std::nullopt, c.itemName)}, c.rootPath, {}, "/", false);
    // The counter is checked along with the list, so a skipped file must not be counted as an
    // upload either. The return keeps the empty optional from being read below.
    if (!c.key) {
        EXPECT_TRUE(summary.entries.empty());
        EXPECT_EQ(summary.uploadNewCount, 0);
        return;
    }
    // Stops the test when there is no entry, since the next line indexes the first one.
    ASSERT_EQ(summary.entries.size(), 1u);
    EXPECT_EQ(summary.entries[0].relativePath(), *c.key);
}

// The root matches whole path components: "/photoshop/b.psd" begins with the text "/photos" yet
// lies outside it, so its key is "b.psd". A path equal to the root is also keyed by name. Slashes
// around the root are ignored, so "//photos//" and "photos/" select the same folder, and a root of
// nothing but slashes means the top.
INSTANTIATE_TEST_SUITE_P(Prefixes, FolderSyncKeys,
                         ::testing::Values(KeyCase{"/photos", "/photos/a.jpg", std::nullopt, "a.jpg"},
                                           KeyCase{"photos/", "/photos/a.jpg", std::nullopt, "a.jpg"},
                                           KeyCase{"//photos//", "/photos/a.jpg", std::nullopt, "a.jpg"},
                                           KeyCase{"/a/b/", "/a/b/c.txt", std::nullopt, "c.txt"},
                                           KeyCase{"/", "/a.jpg", std::nullopt, "a.jpg"},
                                           KeyCase{"", "/a.jpg", std::nullopt, "a.jpg"},
                                           KeyCase{"///", "/a.jpg", std::nullopt, "a.jpg"},
                                           // A path without its leading slash is read as if it had one.
                                           KeyCase{"docs", "docs/x.txt", std::nullopt, "x.txt"},
                                           KeyCase{"/", "notes/x.txt", std::nullopt, "notes/x.txt"},
                                           // Inner slashes of the root stay; deeper paths keep their folders.
                                           KeyCase{"/a//b", "/a//b/c.txt", std::nullopt, "c.txt"},
                                           KeyCase{"/photos/", "/photos/2024/a.jpg", std::nullopt, "2024/a.jpg"},
                                           // Outside the root a file is keyed by its name.
                                           KeyCase{"/photos", "/other/a.jpg", "renamed.jpg", "renamed.jpg"},
                                           KeyCase{"/photos", "/photos", "photos", "photos"},
                                           KeyCase{"/photos", "/photoshop/b.psd", std::nullopt, "b.psd"},
                                           // An empty key gives no entry.
                                           KeyCase{"/photos", "/photos/", "", std::nullopt},
                                           KeyCase{"/photos", "/elsewhere/x", "", std::nullopt}));

// One file present on both sides: the size and tag decision.
struct DecisionCase {
    std::int64_t sourceSize;
    std::optional<std::string> sourceTag;
    std::int64_t targetSize;
    std::optional<std::string> targetTag;
    SyncAction action;
    // Full text of the entry's reason, with the target's value before the arrow and the source's
    // after it, as in old to new.
    std::string reason;
};

class FolderSyncDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(FolderSyncDecision, ActionReasonAndCounters)
{
    const auto& c = GetParam();
    const auto source = fileAt("/src/f.bin", c.sourceSize, c.sourceTag);
    const auto target = fileAt("/dst/f.bin", c.targetSize, c.targetTag);
    const auto summary = FolderSyncEngine::computeDiff({source}, "/src", {target}, "/dst", false);

    const bool update = c.action == SyncAction::updateTarget;
    // Comparing the whole summary also catches a counter that moved when it had to stay zero. An
    // update counts the full source size, not the difference: 2,500,000 bytes over a 1-byte target
    // adds 2,500,000. The entry holds both items with their tags as listed, not in the trimmed
    // form used for comparing.
    const Summary expected{
        .entries = {SyncDiffEntry("f.bin", source, target, c.action, c.reason)},
        .uploadNewCount = 0,
        .updateCount = update ? 1 : 0,
        .deleteCount = 0,
        .identicalCount = update ? 0 : 1,
        .totalTransferBytes = update ? c.sourceSize : 0,
        .comparedFolders = std::nullopt,
    };
    // The message is built when the comparison fails, possibly because there are no entries, so
    // the first entry is read just when it exists.
    EXPECT_EQ(summary, expected) << (summary.entries.empty() ? "" : summary.entries[0].reason());
}

const std::string mismatchABDtoABC = "ETag mismatch (abd \u2192 abc)";

// Size is decided before tags: equal tags don't hide a changed size, and when both differ the
// reason names the size. Tags are compared without outer whitespace, Unicode spaces included,
// without a leading W/ and outer quotes, and in lower case. So w/"abc" loses just its last quote
// and reads w/"abc in the reason. Sizes are shown in rounded decimal units: 1000 bytes is 1 KB,
// 1500 is 2 KB and 0 is "Zero KB".
INSTANTIATE_TEST_SUITE_P(
    SizesAndTags, FolderSyncDecision,
    ::testing::Values(
        // Both tags present.
        DecisionCase{5, "\"5D41402A\"", 5, "5d41402a", SyncAction::identical, "Up to date"},
        DecisionCase{5, "\"ABC\"", 5, "abc", SyncAction::identical, "Up to date"},
        DecisionCase{5, " \"ABC\"\r\n", 5, "\t abc", SyncAction::identical, "Up to date"},
        DecisionCase{5, "\u00A0W/\"abc\"\u2028", 5, "\"abc\"", SyncAction::identical, "Up to date"},
        DecisionCase{5, "W/\"abc\"", 5, "\"abd\"", SyncAction::updateTarget, mismatchABDtoABC},
        DecisionCase{5, "\"ABC\"", 5, "\"ABD\"", SyncAction::updateTarget, mismatchABDtoABC},
        // Only a capital W marks a weak tag.
        DecisionCase{5, "w/\"abc\"", 5, "abc", SyncAction::updateTarget, "ETag mismatch (abc \u2192 w/\"abc)"},
        DecisionCase{2'500'000, "\"x\"", 1, "\"x\"", SyncAction::updateTarget, "Size changed (1 byte \u2192 2.5 MB)"},
        DecisionCase{0, "\"a\"", 1500, "\"b\"", SyncAction::updateTarget, "Size changed (2 KB \u2192 Zero KB)"},
        // A tag that is absent or only quotes and spaces decides nothing.
        DecisionCase{7, std::nullopt, 7, "\"abc\"", SyncAction::identical, "Up to date"},
        DecisionCase{7, "  \"\"  ", 7, "\"abc\"", SyncAction::identical, "Up to date"},
        DecisionCase{7, "\"abc\"", 7, "W/\"\"", SyncAction::identical, "Up to date"},
        DecisionCase{7, std::nullopt, 7, std::nullopt, SyncAction::identical, "Up to date"},
        DecisionCase{7, std::nullopt, 8, std::nullopt, SyncAction::updateTarget,
                     "Size changed (8 bytes \u2192 7 bytes)"},
        DecisionCase{1000, "\"\"", 8, "\"abc\"", SyncAction::updateTarget, "Size changed (8 bytes \u2192 1 KB)"}));

// Only the tags of two S3-compatible stores (or of the demo sandbox on both
// sides) say the same of the same bytes; between any other kinds the files
// are compared as if they had no tags.
TEST(FolderSyncEngine, TagsAreComparedOnlyBetweenS3CompatibleStores)
{
    // Tries every ordered pair, so a rule that depended on which side is the source would show up
    // here.
    for (const auto source : StorageProtocol::allCases()) {
        for (const auto target : StorageProtocol::allCases()) {
            const bool bothDemo = source == StorageProtocol::demoSandbox && target == StorageProtocol::demoSandbox;
            EXPECT_EQ(FolderSyncEngine::etagsComparable(source, target),
                      (source.isS3Compatible() && target.isS3Compatible()) || bothDemo)
                << source.rawValue() << " to " << target.rawValue();
        }
    }
    // The loop takes its expectation from isS3Compatible itself, so these fixed pairs pin real
    // protocols to an answer. Two stores of the same kind are not enough, as the WebDAV pair
    // shows.
    EXPECT_TRUE(FolderSyncEngine::etagsComparable(StorageProtocol::awsS3, StorageProtocol::cloudflareR2));
    EXPECT_FALSE(FolderSyncEngine::etagsComparable(StorageProtocol::minIO, StorageProtocol::webDAV));
    EXPECT_FALSE(FolderSyncEngine::etagsComparable(StorageProtocol::webDAV, StorageProtocol::webDAV));
    EXPECT_FALSE(FolderSyncEngine::etagsComparable(StorageProtocol::demoSandbox, StorageProtocol::awsS3));

    const auto source = fileAt("/src/f.bin", 5, "\"5d41402a\"");
    const auto sameSize = fileAt("/dst/f.bin", 5, "\"1-5-abc\"");
    const auto otherSize = fileAt("/dst/f.bin", 6, "\"1-5-abc\"");
    // The last argument turns tag comparison off; the calls that omit it do compare tags. Here the
    // tags differ but both sizes are 5, so the files count as identical.
    const auto alike = FolderSyncEngine::computeDiff({source}, "/src", {sameSize}, "/dst", false, false);
    ASSERT_EQ(alike.entries.size(), 1u);
    EXPECT_EQ(alike.entries[0].action(), SyncAction::identical);
    EXPECT_EQ(alike.entries[0].reason(), "Up to date");
    // Size still decides without tags: 6 bytes in the target against 5 in the source is an update.
    const auto resized = FolderSyncEngine::computeDiff({source}, "/src", {otherSize}, "/dst", false, false);
    ASSERT_EQ(resized.entries.size(), 1u);
    EXPECT_EQ(resized.entries[0].reason(), "Size changed (6 bytes \u2192 5 bytes)");
}

TEST(FolderSyncEngine, EmptyListingsAndFoldersGiveAnEmptySummary)
{
    EXPECT_EQ(FolderSyncEngine::computeDiff({}, "/", {}, "/", true), Summary{});
    // Each side has a folder the other lacks, and mirror mode is on, yet "/b/" is not uploaded and
    // "/c/" is not deleted: folders give no entries and touch no counter.
    const auto folders = FolderSyncEngine::computeDiff({folderAt("/a/"), folderAt("/b/")}, "/",
                                                       {folderAt("/a/"), folderAt("/c/")}, "/", true);
    EXPECT_EQ(folders, Summary{});
}

TEST(FolderSyncEngine, TheLastOfTwoFilesWithOneKeyIsCompared)
{
    // All four files get the key "a.txt". The later source matches the earlier target in size and
    // tag, so pairing those two would give identical; the expected update, 2 bytes against 9,
    // shows that the last file wins on the target side too.
    const auto early = fileAt("/src/a.txt", 1, "\"1\"");
    const auto late = fileAt("/elsewhere/a.txt", 2, "\"2\""); // outside the root: keyed by name
    const auto earlyTarget = fileAt("/dst/a.txt", 2, "\"2\"");
    const auto lateTarget = fileAt("/dst/a.txt", 9, "\"9\"");
    const auto summary = FolderSyncEngine::computeDiff({early, late}, "/src", {earlyTarget, lateTarget}, "/dst", false);
    ASSERT_EQ(summary.entries.size(), 1u);
    EXPECT_EQ(summary.entries[0].sourceItem(), late);
    EXPECT_EQ(summary.entries[0].targetItem(), lateTarget);
    EXPECT_EQ(summary.entries[0].action(), SyncAction::updateTarget);
}

TEST(FolderSyncEngine, KeysComeInCodePointOrderOfTheirUtf8Text)
{
    std::vector<StorageItem> source;
    // The names are listed out of order so that sorting has work to do. U+1F600 would come before
    // U+FF61 if UTF-16 units were compared, since its first surrogate is D83D; in UTF-8 its first
    // byte F0 comes after EF. "a" precedes "a.txt" because a prefix sorts first.
    for (const char* name : {"b.txt", "A.txt", "a.txt", "\U0001F600.txt", "\uFF61.txt", "\u00E9.txt", "z.txt", "a"}) {
        source.push_back(fileAt(std::string("/") + name));
    }
    const auto summary = FolderSyncEngine::computeDiff(source, "/", {}, "/", false);
    // No case folding or locale; U+FF61 sorts before U+1F600, as code points do.
    EXPECT_EQ(relativePaths(summary), (std::vector<std::string>{"A.txt", "a", "a.txt", "b.txt", "z.txt", "\u00E9.txt",
                                                                "\uFF61.txt", "\U0001F600.txt"}));
}

TEST(FolderSyncEngine, ManyKeysWithALongSharedStartComeOutSortedAndOnce)
{
    // Keys that share a long start and differ in short tails, zero bytes and
    // non-ASCII bytes included, in a scrambled listing with repeats.
    const std::string alphabet[] = {"a", "b", std::string(1, '\0'), "\u00E9", "~"};
    std::vector<StorageItem> source;
    std::vector<std::string> expected;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so this fixed seed gives the same keys on each
        // run and a failure can be repeated.
        seed = seed * 1'103'515'245u + 12'345u;
        std::string key = "holiday-2024/IMG_";
        for (auto rest = seed >> 8; rest % 7 != 0; rest /= 7) {
            key += alphabet[rest % 5];
        }
        // The key has no leading slash, so one is added to place the file below the root "/". The
        // folder part "holiday-2024/" stays in the key.
        source.push_back(fileAt("/" + key, i));
        expected.push_back(key);
    }
    // std::string compares its characters as unsigned bytes, which for UTF-8 is code point order
    // and also handles zero bytes. Sorting has to come first, because std::unique drops just
    // neighbouring repeats.
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const auto summary = FolderSyncEngine::computeDiff(source, "/", {}, "/", false);
    EXPECT_EQ(relativePaths(summary), expected);
}

TEST(FolderSyncEngine, MirrorModeDecidesWhetherTargetOnlyFilesAppear)
{
    const auto shared = fileAt("/dst/both.txt", 3, "\"t\"");
    const auto extra = fileAt("/dst/extra.txt", 500);
    const auto source = fileAt("/src/both.txt", 3, "\"t\"");

    // Without mirror mode the target-only file is left out altogether rather than listed with
    // another action.
    const auto plain = FolderSyncEngine::computeDiff({source}, "/src/", {shared, extra}, "/dst/", false);
    EXPECT_EQ(relativePaths(plain), std::vector<std::string>{"both.txt"});
    EXPECT_EQ(plain.deleteCount, 0);

    const auto mirror = FolderSyncEngine::computeDiff({source}, "/src/", {shared, extra}, "/dst/", true);
    // The fatal check guards the index into the second entry below.
    ASSERT_EQ(relativePaths(mirror), (std::vector<std::string>{"both.txt", "extra.txt"}));
    EXPECT_EQ(mirror.entries[1], SyncDiffEntry("extra.txt", std::nullopt, extra, SyncAction::deleteTargetOnly,
                                               "Extra file in target (Mirror Delete)"));
    EXPECT_EQ(mirror.deleteCount, 1);
    EXPECT_EQ(mirror.identicalCount, 1);
    // Neither the 500 bytes of the deleted file nor the 3 bytes of the identical one count as data
    // to send.
    EXPECT_EQ(mirror.totalTransferBytes, 0);
}

TEST(FolderSyncEngine, AMixedComparisonCountsEveryActionAndTheBytesToSend)
{
    const auto newFile = fileAt("/src/new.txt", 10);
    const auto emptyNew = fileAt("/src/empty.txt", 0);
    const auto changed = fileAt("/src/changed.txt", 30, "\"aa\"");
    const auto changedTarget = fileAt("/dst/changed.txt", 30, "\"bb\"");
    // Dates are never compared.
    auto same = fileAt("/src/same.txt", 4, "\"cc\"");
    // The date is set on the source alone, so the pair differs in it and is still expected to be
    // identical. The tags differ in case as well.
    same.setModifiedAt(Date::fromTimeIntervalSince1970(1'700'000'000));
    const auto sameTarget = fileAt("/dst/same.txt", 4, "\"CC\"");
    const auto extra = fileAt("/dst/zz-extra.txt", 99);
    // A folder on one side never pairs with a file of that name on the other.
    const auto clash = fileAt("/dst/photos", 5);

    // Both listings are out of key order, and uploads, updates and deletes are mixed, so the
    // expected entries show one sort over all keys rather than groups by action. The source folder
    // "photos" gives no entry, which leaves the target file of that name as an extra to delete.
    const auto summary = FolderSyncEngine::computeDiff({newFile, folderAt("/src/photos/"), changed, emptyNew, same},
                                                       "/src", {extra, changedTarget, sameTarget, clash}, "/dst", true);
    const Summary expected{
        .entries =
            {
                SyncDiffEntry("changed.txt", changed, changedTarget, SyncAction::updateTarget,
                              "ETag mismatch (bb \u2192 aa)"),
                SyncDiffEntry("empty.txt", emptyNew, std::nullopt, SyncAction::uploadNew, "Missing in target"),
                SyncDiffEntry("new.txt", newFile, std::nullopt, SyncAction::uploadNew, "Missing in target"),
                SyncDiffEntry("photos", std::nullopt, clash, SyncAction::deleteTargetOnly,
                              "Extra file in target (Mirror Delete)"),
                SyncDiffEntry("same.txt", same, sameTarget, SyncAction::identical, "Up to date"),
                SyncDiffEntry("zz-extra.txt", std::nullopt, extra, SyncAction::deleteTargetOnly,
                              "Extra file in target (Mirror Delete)"),
            },
        .uploadNewCount = 2,
        .updateCount = 1,
        .deleteCount = 2,
        .identicalCount = 1,
        .totalTransferBytes = 40,
        .comparedFolders = std::nullopt,
    };
    // The 40 bytes are 10 for the new file, 0 for the empty one and 30 for the changed one. The
    // empty file still counts as an upload, making two.
    EXPECT_EQ(summary, expected);
}

} // namespace
} // namespace quillmark
