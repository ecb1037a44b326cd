#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/date.hpp"
#include "storage/transfer_direction.hpp"
#include "storage/transfer_status.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

// One row of the transfer list, identified by id only (no equality of its own).
struct TransferItem {
    Uuid id;
    std::string fileName;
    std::string sourceDescription;
    std::string destinationDescription;
    TransferDirection direction = TransferDirection::serverToServer;
    std::int64_t totalBytes = 0;
    std::int64_t transferredBytes = 0;
    double bytesPerSecond = 0.0;
    TransferStatus status = TransferStatus::queued;
    std::optional<std::string> errorMessage;
    Date startedAt;

    // 0 to 1; an empty transfer counts as done only once it completed.
    double progress() const;
    // "—" for no speed, else the byte-count text followed by "/s".
    std::string formattedSpeed() const;
};

} // namespace quillmark
