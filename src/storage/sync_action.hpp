#pragma once

#include <optional>
#include <string_view>

namespace quillmark {

enum class SyncAction {
    uploadNew,
    updateTarget,
    deleteTargetOnly,
    identical,
};

// The action word the sync sheet shows, and its exact inverse.
std::string_view rawValue(SyncAction action);
std::optional<SyncAction> syncActionFromRawValue(std::string_view rawValue);

} // namespace quillmark
