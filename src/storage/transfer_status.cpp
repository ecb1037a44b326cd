#include "storage/transfer_status.hpp"

#include <array>
#include <utility>

namespace quillmark {

namespace {

constexpr std::array<std::pair<TransferStatus, std::string_view>, 5> words{{
    {TransferStatus::queued, "Queued"},
    {TransferStatus::running, "Transferring"},
    {TransferStatus::completed, "Completed"},
    {TransferStatus::failed, "Failed"},
    {TransferStatus::cancelled, "Cancelled"},
}};

} // namespace

std::string_view rawValue(TransferStatus status)
{
    return words[static_cast<std::size_t>(status)].second;
}

std::optional<TransferStatus> transferStatusFromRawValue(std::string_view rawValue)
{
    for (const auto& [status, word] : words) {
        if (word == rawValue) {
            return status;
        }
    }
    return std::nullopt;
}

} // namespace quillmark
