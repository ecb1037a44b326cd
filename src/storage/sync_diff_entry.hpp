/*
 * Holds the outcome for one path in a folder comparison: the items on both sides, the chosen
 * action and its reason. There are no setters, so a changed result needs a new entry.
 */
#pragma once

#include <optional>
#include <string>

#include "storage/storage_item.hpp"
#include "storage/sync_action.hpp"

namespace quillmark {

// One row of a folder comparison; every field is fixed at creation.
class SyncDiffEntry {
public:
    SyncDiffEntry(std::string relativePath, std::optional<StorageItem> sourceItem,
                  std::optional<StorageItem> targetItem, SyncAction action, std::string reason);

    // The path doubles as identity, so it must occur once per comparison for ids to be unique.
    const std::string& id() const { return m_relativePath; }
    const std::string& relativePath() const { return m_relativePath; }
    const std::optional<StorageItem>& sourceItem() const { return m_sourceItem; }
    const std::optional<StorageItem>& targetItem() const { return m_targetItem; }
    SyncAction action() const { return m_action; }
    const std::string& reason() const { return m_reason; }

    // Compares the items and the reason too, not just the id.
    bool operator==(const SyncDiffEntry&) const = default;

private:
    std::string m_relativePath;
    std::optional<StorageItem> m_sourceItem;
    std::optional<StorageItem> m_targetItem;
    SyncAction m_action;
    std::string m_reason;
};

} // namespace quillmark
