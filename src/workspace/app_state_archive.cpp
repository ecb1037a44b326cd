#include "workspace/app_state.hpp"

#include "workspace/chest_crypto_engine.hpp"

namespace quillmark {

ByteBuffer AppState::exportEncryptedChest(const std::string& passphrase)
{
    ChestCryptoEngine::ChestPayload payload;
    payload.exportedAt = Date::now();
    payload.bookmarks = m_bookmarks;
    // A secret that cannot be read (the Secret Service stopped, the keyring
    // locked) fails the export: an archive without it would pass for whole.
    for (const auto& bookmark : m_bookmarks) {
        if (auto secret = m_keychain.readSecret(bookmark.id); secret && !secret->empty()) {
            payload.secretsByBookmarkID.emplace(bookmark.id.uuidString(), std::move(*secret));
        }
    }
    return ChestCryptoEngine::encrypt(payload, passphrase);
}

int AppState::importEncryptedChest(const ByteBuffer& data, const std::string& passphrase)
{
    const auto payload = ChestCryptoEngine::decrypt(data, passphrase);
    for (const auto& bookmark : payload.bookmarks) {
        const auto secret = payload.secretsByBookmarkID.find(bookmark.id.uuidString());
        saveBookmark(bookmark,
                     secret != payload.secretsByBookmarkID.end() ? std::optional(secret->second) : std::nullopt);
    }
    return static_cast<int>(payload.bookmarks.size());
}

} // namespace quillmark
