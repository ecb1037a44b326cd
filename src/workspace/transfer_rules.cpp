/*
 * Works out the values a transfer row shows at its start, halfway and at its end, and the memory a
 * transfer may use. The functions keep no state: they fill the row they are given, and completion,
 * cancellation and failure each set a final status.
 */
#include "workspace/transfer_rules.hpp"

#include <algorithm>
#include <utility>

#include "workspace/system_memory.hpp"

namespace quillmark {

// Keeps totals above zero, so that a fraction of them can be computed even for an empty object.
std::int64_t TransferRules::atLeastOne(std::int64_t bytes)
{
    return std::max<std::int64_t>(bytes, 1);
}

TransferDirection TransferRules::direction(StorageProtocol source, StorageProtocol target)
{
    const bool fromLocal = source == StorageProtocol::local;
    const bool toLocal = target == StorageProtocol::local;
    if (fromLocal && !toLocal) {
        return TransferDirection::upload;
    }
    if (!fromLocal && toLocal) {
        return TransferDirection::download;
    }
    return TransferDirection::serverToServer;
}

TransferItem TransferRules::newRow(std::string fileName, std::string sourceDescription,
                                   std::string destinationDescription, TransferDirection direction,
                                   std::int64_t totalBytes, Date startedAt)
{
    return TransferItem{
        .id = Uuid::generate(),
        .fileName = std::move(fileName),
        .sourceDescription = std::move(sourceDescription),
        .destinationDescription = std::move(destinationDescription),
        .direction = direction,
        .totalBytes = atLeastOne(totalBytes),
        .transferredBytes = 0,
        .bytesPerSecond = 0.0,
        .status = TransferStatus::running,
        .errorMessage = std::nullopt,
        .startedAt = startedAt,
    };
}

void TransferRules::applyHalfway(TransferItem& row, std::int64_t downloadedBytes, double elapsedSeconds)
{
    // 1001 bytes in 0.01 seconds give 500 moved of 1001, and the floor of 0.05 makes the speed
    // 10,000 bytes per second.
    const auto half = downloadedBytes / 2;
    row.totalBytes = atLeastOne(downloadedBytes);
    row.transferredBytes = half;
    row.bytesPerSecond = static_cast<double>(half) / std::max(elapsedSeconds, halfwayTimeFloor);
}

void TransferRules::applyCompletion(TransferItem& row, std::int64_t bytes, double elapsedSeconds)
{
    // An empty object ends as 1 of 1, so it counts as fully moved.
    row.totalBytes = atLeastOne(bytes);
    row.transferredBytes = row.totalBytes;
    // The real count: an empty object moved at no speed at all.
    row.bytesPerSecond = static_cast<double>(bytes) / std::max(elapsedSeconds, completionTimeFloor);
    row.status = TransferStatus::completed;
}

void TransferRules::applyCancellation(TransferItem& row)
{
    // Byte counts and speed stay as they were, showing how far the transfer got.
    row.status = TransferStatus::cancelled;
}

void TransferRules::applyFailure(TransferItem& row, std::string message)
{
    row.status = TransferStatus::failed;
    row.errorMessage = std::move(message);
}

MemoryBound TransferRules::memoryBound(std::string fileName, std::optional<std::int64_t> availableMemory)
{
    MemoryBound bound{.name = std::move(fileName)};
    if (availableMemory) {
        // With 2 GiB available the bound is 1.5 GiB; with less than the margin it is 0, never
        // negative.
        bound.maxBytes = std::max<std::int64_t>(*availableMemory - memoryMargin, 0);
    }
    return bound;
}

MemoryBound TransferRules::memoryBoundNow(std::string fileName,
                                          const std::function<std::optional<std::int64_t>()>& memorySource)
{
    // An empty std::function would throw if called, hence the test. A source that returns nothing
    // gives no bound; the system is not asked instead.
    return memoryBound(std::move(fileName), memorySource ? memorySource() : SystemMemory::availableBytes());
}

} // namespace quillmark
