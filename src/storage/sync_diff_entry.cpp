/*
 * Builds a comparison row by moving its by-value arguments into the fields, so callers passing
 * temporaries avoid copying strings and items.
 */
#include "storage/sync_diff_entry.hpp"

namespace quillmark {

SyncDiffEntry::SyncDiffEntry(std::string relativePath, std::optional<StorageItem> sourceItem,
                             std::optional<StorageItem> targetItem, SyncAction action, std::string reason)
    : m_relativePath(std::move(relativePath)), m_sourceItem(std::move(sourceItem)), m_targetItem(std::move(targetItem)),
      m_action(action), m_reason(std::move(reason))
{
}

} // namespace quillmark
