/*
 * Merges the entries of an ssh configuration into the saved bookmarks by building a full copy,
 * publishing it and then storing it.
 */
#include "workspace/app_state.hpp"

#include <algorithm>

#include "network/sftp_config_engine.hpp"

namespace quillmark {

int AppState::importSSHConfig(const std::filesystem::path& file)
{
    // A file that cannot be read fails here, before anything changes.
    const auto imported = SFTPConfigEngine::importBookmarks(file);
    auto bookmarks = m_bookmarks;
    int added = 0;
    for (const auto& candidate : imported) {
        // The check runs against the growing copy, so a host listed twice in the file is added
        // once.
        const bool known = std::any_of(bookmarks.begin(), bookmarks.end(), [&](const ConnectionBookmark& existing) {
            return existing.endpoint == candidate.endpoint && existing.name == candidate.name;
        });
        if (!known) {
            bookmarks.push_back(candidate);
            ++added;
        }
    }
    setBookmarks(std::move(bookmarks));
    persistBookmarks();
    return added;
}

} // namespace quillmark
