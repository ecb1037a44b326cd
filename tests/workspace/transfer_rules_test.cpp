/*
 * Pins the rules that fill in a transfer's row, from its creation through the half-way mark to its
 * end, along with how destination paths are joined and how large an object may be copied. The row
 * functions change a row in place and take byte counts, seconds and the start time as arguments,
 * so exact figures can be expected without running a transfer. Checks that refuse something throw
 * a StorageClientError.
 */
#include "workspace/transfer_rules.hpp"

#include <gtest/gtest.h>

#include "workspace/folder_join.hpp"

namespace quillmark {
namespace {

TEST(TransferRules, ByteCountsBelowTwoShowAsOne)
{
    for (const auto& [bytes, shown] :
         std::vector<std::pair<std::int64_t, std::int64_t>>{{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {1001, 1001}}) {
        EXPECT_EQ(TransferRules::atLeastOne(bytes), shown) << bytes;
    }
}

TEST(TransferRules, DirectionFollowsWhichEndIsLocal)
{
    struct Case {
        StorageProtocol source;
        StorageProtocol target;
        TransferDirection direction;
    };
    // Upload and download need exactly one local end. Two local ends count as server to server,
    // just like two remote ones, and the demo sandbox is a remote end.
    for (const auto& [source, target, direction] : std::vector<Case>{
             {StorageProtocol::local, StorageProtocol::local, TransferDirection::serverToServer},
             {StorageProtocol::local, StorageProtocol::awsS3, TransferDirection::upload},
             {StorageProtocol::webDAV, StorageProtocol::local, TransferDirection::download},
             {StorageProtocol::awsS3, StorageProtocol::demoSandbox, TransferDirection::serverToServer},
         }) {
        EXPECT_EQ(TransferRules::direction(source, target), direction)
            << source.rawValue() << " -> " << target.rawValue();
    }
}

TEST(TransferRules, ANewRowIsRunningWithNothingMoved)
{
    const auto now = Date::fromTimeIntervalSinceReferenceDate(700'000'000);
    const auto row =
        TransferRules::newRow("a.txt", "Demo:/a.txt", "Disk:/in/a.txt", TransferDirection::download, 0, now);
    // The same name and start time as the first row, so only the generated id can tell the two
    // apart.
    const auto other = TransferRules::newRow("a.txt", "", "", TransferDirection::upload, 7, now);
    EXPECT_NE(row.id, other.id);
    EXPECT_EQ(row.fileName, "a.txt");
    EXPECT_EQ(row.sourceDescription, "Demo:/a.txt");
    EXPECT_EQ(row.destinationDescription, "Disk:/in/a.txt");
    EXPECT_EQ(row.direction, TransferDirection::download);
    // The object has 0 bytes, but the row's total is lifted to 1 while its moved bytes stay at 0.
    EXPECT_EQ(row.totalBytes, 1);
    EXPECT_EQ(other.totalBytes, 7);
    EXPECT_EQ(row.transferredBytes, 0);
    EXPECT_EQ(row.bytesPerSecond, 0.0);
    EXPECT_EQ(row.status, TransferStatus::running);
    EXPECT_EQ(row.errorMessage, std::nullopt);
    EXPECT_EQ(row.startedAt, now);
}

TEST(TransferRules, SpeedsUseTheirTimeFloors)
{
    struct Case {
        std::int64_t bytes;
        double seconds;
        std::int64_t halfwayMoved;
        double halfwaySpeed;
        double finalSpeed;
    };
    // Half of 1001 is cut to 500. The half-way speed divides by at least 0.05 s and the final one
    // by at least 0.02 s: after 0.01 s that is 500 / 0.05 = 10000 and 1001 / 0.02 = 50050. After
    // 0.04 s only the first floor still applies, and 1001 / 0.04 = 25025.
    for (const auto& c : std::vector<Case>{
             {1001, 0.01, 500, 10000.0, 50050.0}, // both floors apply
             {1001, 0.04, 500, 10000.0, 25025.0}, // only the half-way floor
             {1001, 2.0, 500, 250.0, 500.5},
             {0, 0.01, 0, 0.0, 0.0}, // an empty object moves at no speed
         }) {
        TransferItem row = TransferRules::newRow("f", "", "", TransferDirection::serverToServer, c.bytes, {});
        TransferRules::applyHalfway(row, c.bytes, c.seconds);
        EXPECT_EQ(row.totalBytes, TransferRules::atLeastOne(c.bytes));
        EXPECT_EQ(row.transferredBytes, c.halfwayMoved);
        EXPECT_DOUBLE_EQ(row.bytesPerSecond, c.halfwaySpeed) << c.bytes << " bytes in " << c.seconds;
        EXPECT_EQ(row.status, TransferStatus::running);

        TransferRules::applyCompletion(row, c.bytes, c.seconds);
        EXPECT_EQ(row.totalBytes, TransferRules::atLeastOne(c.bytes));
        // For the empty object both are 1, yet its speed is 0: the speed comes from the real byte
        // count, not from the lifted total.
        EXPECT_EQ(row.transferredBytes, row.totalBytes);
        EXPECT_DOUBLE_EQ(row.bytesPerSecond, c.finalSpeed) << c.bytes << " bytes in " << c.seconds;
        EXPECT_EQ(row.status, TransferStatus::completed);
    }
}

TEST(TransferRules, EndingsSetOnlyTheirOwnFields)
{
    TransferItem row = TransferRules::newRow("f", "", "", TransferDirection::upload, 10, {});
    // Set by hand to a part of the total, so that a failure that reset or filled up the progress
    // would be noticed.
    row.transferredBytes = 5;
    TransferRules::applyFailure(row, "HTTP 500: boom");
    EXPECT_EQ(row.status, TransferStatus::failed);
    EXPECT_EQ(row.errorMessage, "HTTP 500: boom");
    EXPECT_EQ(row.transferredBytes, 5);

    // The same row is ended again on purpose: each ending replaces the status but keeps the
    // message of the failure.
    TransferRules::applyCancellation(row);
    EXPECT_EQ(row.status, TransferStatus::cancelled);
    EXPECT_EQ(row.errorMessage, "HTTP 500: boom");

    // Completion leaves an earlier message alone.
    TransferRules::applyCompletion(row, 10, 1.0);
    EXPECT_EQ(row.errorMessage, "HTTP 500: boom");
}

TEST(FolderJoin, PutsOneSlashBetweenFolderAndName)
{
    EXPECT_EQ(folderJoin("/", "a.txt"), "/a.txt");
    EXPECT_EQ(folderJoin("/docs", "a.txt"), "/docs/a.txt");
    EXPECT_EQ(folderJoin("/docs/", "a.txt"), "/docs/a.txt");
}

// Where a copy writes: a listed name joins its folder only when it is one path
// component; any other name fails the copy instead of leading it elsewhere.
TEST(FolderJoin, AListedNameJoinsItsFolderOnlyAsOnePathComponent)
{
    // A null joined path marks a name that must be refused. The name with a NUL is built with its
    // length, because from the literal alone the string would end at "a".
    const struct {
        std::string name;
        const char* joined;
    } cases[] = {
        {"a.txt", "/dst/a.txt"},
        {" lead and trail ", "/dst/ lead and trail "},
        {"..a", "/dst/..a"},
        {"...", "/dst/..."},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../../outside.txt", nullptr},
        {"x/y.txt", nullptr},
        {"trailing/", nullptr},
        {std::string("a\0b", 3), nullptr},
    };
    for (const auto& [name, joined] : cases) {
        // Adds the name to the failure message of either branch.
        SCOPED_TRACE(name);
        if (joined != nullptr) {
            EXPECT_EQ(entryPathIn("/dst", name), joined);
            EXPECT_EQ(entryPathIn("/dst/", name), joined);
        } else {
            EXPECT_THROW(entryPathIn("/dst/", name), StorageClientError);
        }
    }
}

TEST(TransferRules, AnObjectLargerThanTheMemoryLeftAfterTheMarginIsRefusedInPlainWords)
{
    // The margin is added here and taken off again by the bound, which leaves exactly
    // 11,200,000,000 bytes. That size itself is still admitted and one byte more is not.
    const auto bound = TransferRules::memoryBound("backup.tar", 11'200'000'000 + TransferRules::memoryMargin);
    EXPECT_EQ(bound.maxBytes, 11'200'000'000);
    EXPECT_TRUE(bound.admits(11'200'000'000));
    EXPECT_FALSE(bound.admits(11'200'000'001));
    // Sizes are written in decimal gigabytes with one digit: 20,400,000,000 bytes reads 20.4 GB.
    EXPECT_EQ(bound.refusal(20'400'000'000).what(),
              std::string("\u201C"
                          "backup.tar\u201D (20.4 GB) is larger than the memory available for a transfer "
                          "(11.2 GB); Quillmark copies a file whole in memory."));
    EXPECT_THROW(bound.check(20'400'000'000), StorageClientError);

    // Less than the margin leaves room for empty files only; an unknown figure bounds nothing.
    EXPECT_EQ(TransferRules::memoryBound("a", TransferRules::memoryMargin / 2).maxBytes, 0);
    // With no figure for the available memory, even the largest 64-bit size is admitted.
    EXPECT_TRUE(TransferRules::memoryBound("a", std::nullopt).admits(std::numeric_limits<std::int64_t>::max()));
}

} // namespace
} // namespace quillmark
