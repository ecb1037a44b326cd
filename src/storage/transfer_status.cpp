/*
 * Translates transfer statuses to their display words and back through one shared table.
 */
#include "storage/transfer_status.hpp"

#include "storage/raw_value_table.hpp"

namespace quillmark {

namespace {

// Distinct words keep the reverse lookup exact; note that running reads "Transferring", not its
// enumerator's name.
constexpr RawValueTable<TransferStatus, 5> words({{
    {TransferStatus::queued, "Queued"},
    {TransferStatus::running, "Transferring"},
    {TransferStatus::completed, "Completed"},
    {TransferStatus::failed, "Failed"},
    {TransferStatus::cancelled, "Cancelled"},
}});

} // namespace

std::string_view rawValue(TransferStatus status)
{
    return words.rawValue(status);
}

std::optional<TransferStatus> transferStatusFromRawValue(std::string_view rawValue)
{
    return words.fromRawValue(rawValue);
}

} // namespace quillmark
