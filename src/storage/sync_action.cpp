/*
 * Translates sync actions to their display words and back through one shared table.
 */
#include "storage/sync_action.hpp"

#include "storage/raw_value_table.hpp"

namespace quillmark {

namespace {

// The words must stay distinct, or the reverse lookup could not return the action it came from.
constexpr RawValueTable<SyncAction, 4> words({{
    {SyncAction::uploadNew, "Upload New"},
    {SyncAction::updateTarget, "Update Target"},
    {SyncAction::deleteTargetOnly, "Delete Extra"},
    {SyncAction::identical, "Identical"},
}});

} // namespace

std::string_view rawValue(SyncAction action)
{
    return words.rawValue(action);
}

std::optional<SyncAction> syncActionFromRawValue(std::string_view rawValue)
{
    return words.fromRawValue(rawValue);
}

} // namespace quillmark
