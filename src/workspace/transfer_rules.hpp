#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "storage/date.hpp"
#include "storage/memory_bound.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/transfer_direction.hpp"
#include "storage/transfer_item.hpp"

namespace quillmark {

// What a transfer writes into its row, with the elapsed time passed in, so
// the speed floors can be checked without a clock, and how much memory it
// may fill.
struct TransferRules {
    // Elapsed times below these count as these, so a fast transfer never
    // shows an absurd speed.
    static constexpr double halfwayTimeFloor = 0.05;
    static constexpr double completionTimeFloor = 0.02;
    // Left to the rest of the application (its panes, its other work) when
    // the memory a transfer may fill is worked out.
    static constexpr std::int64_t memoryMargin = std::int64_t{512} * 1024 * 1024;

    // A byte count below 2 (empty, one byte or negative) shows as 1.
    static std::int64_t atLeastOne(std::int64_t bytes);
    // Local to a connection is an upload, a connection to local a download,
    // anything else server to server.
    static TransferDirection direction(StorageProtocol source, StorageProtocol target);

    // A running row with nothing moved yet and a new id.
    static TransferItem newRow(std::string fileName, std::string sourceDescription, std::string destinationDescription,
                               TransferDirection direction, std::int64_t totalBytes, Date startedAt);
    // After the download of a copy: half the bytes count as moved.
    static void applyHalfway(TransferItem& row, std::int64_t downloadedBytes, double elapsedSeconds);
    static void applyCompletion(TransferItem& row, std::int64_t bytes, double elapsedSeconds);
    static void applyCancellation(TransferItem& row);
    static void applyFailure(TransferItem& row, std::string message);

    // How much of the object named fileName a transfer may hold: the
    // available memory less the margin, or no bound when it is not known.
    static MemoryBound memoryBound(std::string fileName, std::optional<std::int64_t> availableMemory);
    // The bound as a transfer starts: from the given memory source, or from
    // the system's own estimate when there is none. Safe from any thread.
    static MemoryBound memoryBoundNow(std::string fileName,
                                      const std::function<std::optional<std::int64_t>()>& memorySource);
};

} // namespace quillmark
