#pragma once

#include <optional>
#include <string_view>

namespace quillmark {

enum class TransferStatus {
    queued,
    running,
    completed,
    failed,
    cancelled,
};

// The status word the transfer drawer shows, and its exact inverse.
std::string_view rawValue(TransferStatus status);
std::optional<TransferStatus> transferStatusFromRawValue(std::string_view rawValue);

} // namespace quillmark
