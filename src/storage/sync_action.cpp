#include "storage/sync_action.hpp"

#include <array>
#include <utility>

namespace quillmark {

namespace {

constexpr std::array<std::pair<SyncAction, std::string_view>, 4> words{{
    {SyncAction::uploadNew, "Upload New"},
    {SyncAction::updateTarget, "Update Target"},
    {SyncAction::deleteTargetOnly, "Delete Extra"},
    {SyncAction::identical, "Identical"},
}};

} // namespace

std::string_view rawValue(SyncAction action)
{
    return words[static_cast<std::size_t>(action)].second;
}

std::optional<SyncAction> syncActionFromRawValue(std::string_view rawValue)
{
    for (const auto& [action, word] : words) {
        if (word == rawValue) {
            return action;
        }
    }
    return std::nullopt;
}

} // namespace quillmark
