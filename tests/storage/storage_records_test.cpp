/*
 * Pins the fixed texts and small calculations of the storage value types: protocol facts, byte
 * counts, transfer progress and speed, status and action words, and the equality of diff entries.
 * Most tests walk a table of inputs and expected results, and many stream the input into the
 * failure message so that the failing row can be found. The tests share no state; transferWith()
 * builds the items for the two TransferItem tests. Texts are compared whole, so a change of
 * wording, case or rounding fails here.
 */
#include "storage/byte_count_formatter.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/sync_action.hpp"
#include "storage/sync_diff_entry.hpp"
#include "storage/transfer_item.hpp"
#include "storage/transfer_status.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

TEST(StorageProtocol, FactsPerKind)
{
    struct Row {
        StorageProtocol kind;
        const char* rawValue;
        const char* systemImage;
        const char* defaultRegion;
        bool s3;
        bool presign;
    };
    // The rows stand in the order of allCases(), because the loop below compares the two by index.
    // The two flags differ only for demoSandbox, which presigns without being S3 compatible.
    const Row rows[] = {
        {StorageProtocol::cloudflareR2, "Cloudflare R2", "bolt.horizontal.icloud.fill", "auto", true, true},
        {StorageProtocol::awsS3, "AWS S3", "externaldrive.badge.icloud", "us-east-1", true, true},
        {StorageProtocol::backblazeB2, "Backblaze B2", "flame.fill", "us-west-004", true, true},
        {StorageProtocol::digitalOceanSpaces, "DO Spaces", "drop.fill", "nyc3", true, true},
        {StorageProtocol::minIO, "MinIO", "server.rack", "us-east-1", true, true},
        {StorageProtocol::wasabi, "Wasabi", "leaf.fill", "us-east-1", true, true},
        {StorageProtocol::webDAV, "WebDAV", "globe", "", false, false},
        {StorageProtocol::sftp, "SFTP", "terminal.fill", "", false, false},
        {StorageProtocol::local, "Local Folder", "folder.fill", "", false, false},
        {StorageProtocol::demoSandbox, "Demo Sandbox", "sparkles.rectangle.stack.fill", "", false, true},
    };
    // An assertion that stops the test, since the loop indexes allCases() by row number and would
    // run past its end if it were shorter. A protocol added without a row here fails at this
    // point.
    ASSERT_EQ(StorageProtocol::allCases().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(StorageProtocol::allCases()[i], row.kind);
        EXPECT_EQ(row.kind.rawValue(), row.rawValue);
        EXPECT_EQ(row.kind.id(), row.rawValue);
        EXPECT_EQ(row.kind.systemImage(), row.systemImage);
        EXPECT_EQ(row.kind.defaultRegion(), row.defaultRegion);
        EXPECT_EQ(row.kind.isS3Compatible(), row.s3) << row.rawValue;
        EXPECT_EQ(row.kind.supportsPresignedURL(), row.presign) << row.rawValue;
        // Parsing must undo rawValue(), so two protocols cannot share a raw value.
        EXPECT_EQ(StorageProtocol::fromRawValue(row.rawValue), row.kind);
    }
}

TEST(StorageProtocol, EndpointHintsKeepTheirFixedParts)
{
    EXPECT_TRUE(
        StorageProtocol(StorageProtocol::cloudflareR2).defaultEndpointHint().starts_with("https://<account-id>."));
    EXPECT_TRUE(StorageProtocol(StorageProtocol::minIO).defaultEndpointHint().ends_with(":9000"));
    EXPECT_TRUE(StorageProtocol(StorageProtocol::webDAV).defaultEndpointHint().ends_with("/remote.php/dav/files/user"));
    EXPECT_EQ(StorageProtocol(StorageProtocol::local).defaultEndpointHint(), "/Users/you/Documents");
    EXPECT_TRUE(StorageProtocol(StorageProtocol::demoSandbox).defaultEndpointHint().starts_with("sandbox://"));
    // Without a colon the hint can hold neither a scheme nor a port.
    EXPECT_EQ(StorageProtocol(StorageProtocol::sftp).defaultEndpointHint().find(':'), std::string_view::npos);
}

TEST(StorageProtocol, ParsingIsExactAndCaseSensitive)
{
    // Near misses: wrong case, a longer form of the name, an empty text and a leading space. The
    // parser neither trims nor folds case.
    for (const auto* text : {"do spaces", "DO SPACES", "DigitalOcean Spaces", "local folder", "", " SFTP"}) {
        EXPECT_FALSE(StorageProtocol::fromRawValue(text)) << text;
    }
}

TEST(ByteCountFormatter, FileStyleTexts)
{
    // Units step by 1000, with no decimals for KB, at most one for MB and two for GB and above.
    // Ties go to the even digit: 1500 is 1.5 and gives 2 KB, 2500 is 2.5 and also gives 2 KB, and
    // 1'250'000 gives 1.2 MB. 999'999 would round to 1000 KB, so it moves up to 1 MB. The smallest
    // int64 has no positive counterpart in that type, so a plain negation would overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {2500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {1'250'000, "1.2 MB"},
        {12'345'678'901, "12.35 GB"},
        {1'000'000'000'000, "1 TB"},
        {-1, "-1 byte"},
        {-1500, "-2 KB"},
        {std::numeric_limits<std::int64_t>::max(), "9.22 EB"},
        {std::numeric_limits<std::int64_t>::min(), "-9.22 EB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ByteCountFormatter::fileStyle(bytes), text) << bytes;
    }
}

// Fields not named here keep the defaults of TransferItem. The progress tests leave out the speed,
// which plays no part in them.
TransferItem transferWith(std::int64_t total, std::int64_t transferred, TransferStatus status, double speed = 0)
{
    TransferItem item;
    item.totalBytes = total;
    item.transferredBytes = transferred;
    item.status = status;
    item.bytesPerSecond = speed;
    return item;
}

TEST(TransferItem, Progress)
{
    // With a total of zero or less there is no ratio to take, so the status decides: completed
    // counts as 1, failed and cancelled as 0. Otherwise the ratio is clamped to 0..1, so 50 of 10
    // gives 1 and -3 of 10 gives 0.
    EXPECT_EQ(transferWith(0, 0, TransferStatus::completed).progress(), 1.0);
    EXPECT_EQ(transferWith(0, 0, TransferStatus::failed).progress(), 0.0);
    EXPECT_EQ(transferWith(-4, 0, TransferStatus::cancelled).progress(), 0.0);
    EXPECT_EQ(transferWith(10, 5, TransferStatus::running).progress(), 0.5);
    EXPECT_EQ(transferWith(10, 50, TransferStatus::running).progress(), 1.0);
    EXPECT_EQ(transferWith(10, -3, TransferStatus::running).progress(), 0.0);
}

TEST(TransferItem, SpeedText)
{
    // Zero, negative and NaN speeds show a dash. A positive speed goes through the byte count
    // texts, so 0.4 is less than one byte and reads "Zero KB/s". Speeds beyond the int64 range,
    // infinity included, must stop at its maximum, because converting such a double to an integer
    // is undefined in C++.
    const std::pair<double, const char*> cases[] = {
        {0, "\u2014"},
        {-5, "\u2014"},
        {std::nan(""), "\u2014"},
        {-std::numeric_limits<double>::infinity(), "\u2014"},
        {0.4, "Zero KB/s"},
        {1500.9, "2 KB/s"},
        {std::numeric_limits<double>::infinity(), "9.22 EB/s"},
        {1e300, "9.22 EB/s"},
    };
    for (const auto& [speed, text] : cases) {
        EXPECT_EQ(transferWith(1, 0, TransferStatus::running, speed).formattedSpeed(), text) << speed;
    }
}

TEST(StatusAndActionWords, RoundTripExactly)
{
    // The statuses are listed by hand, so a new one has to be added here to be covered.
    for (const auto status : {TransferStatus::queued, TransferStatus::running, TransferStatus::completed,
                              TransferStatus::failed, TransferStatus::cancelled}) {
        EXPECT_EQ(transferStatusFromRawValue(rawValue(status)), status);
    }
    EXPECT_EQ(rawValue(TransferStatus::running), "Transferring");
    // The enumerator's name is not its word: running is written "Transferring", so "Running" does
    // not parse.
    EXPECT_FALSE(transferStatusFromRawValue("Running"));
    EXPECT_FALSE(transferStatusFromRawValue("completed"));

    for (const auto action :
         {SyncAction::uploadNew, SyncAction::updateTarget, SyncAction::deleteTargetOnly, SyncAction::identical}) {
        EXPECT_EQ(syncActionFromRawValue(rawValue(action)), action);
    }
    EXPECT_EQ(rawValue(SyncAction::deleteTargetOnly), "Delete Extra");
    EXPECT_FALSE(syncActionFromRawValue("delete extra"));
}

TEST(SyncDiffEntry, IdIsTheRelativePathAndEveryFieldCounts)
{
    const StorageItem item(std::nullopt, "a.txt", "/docs/a.txt", false, false, 3, std::nullopt, "\"x\"", std::nullopt);
    const SyncDiffEntry entry("docs/a.txt", item, std::nullopt, SyncAction::uploadNew, "New file");
    EXPECT_EQ(entry.id(), "docs/a.txt");
    EXPECT_EQ(entry.relativePath(), "docs/a.txt");
    EXPECT_EQ(entry, SyncDiffEntry("docs/a.txt", item, std::nullopt, SyncAction::uploadNew, "New file"));
    // Each unequal entry differs from the first in one respect: here the reason text, below the
    // side on which the item stands.
    EXPECT_NE(entry, SyncDiffEntry("docs/a.txt", item, std::nullopt, SyncAction::uploadNew, "Other"));
    EXPECT_NE(entry, SyncDiffEntry("docs/a.txt", std::nullopt, item, SyncAction::uploadNew, "New file"));
}

} // namespace
} // namespace quillmark
