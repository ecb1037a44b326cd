#pragma once

#include <memory>

#include "storage/connection_bookmark.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client.hpp"

namespace quillmark {

class DemoSandboxStore;

// The one place where a backend is chosen for a bookmark.
class StorageEngine {
public:
    // Never fails and validates nothing: a malformed endpoint still gets a
    // client whose operations then fail. The secret is read anew on every
    // call; local and demo bookmarks never touch the keychain.
    static std::shared_ptr<const StorageClient>
    makeClient(const ConnectionBookmark& bookmark, const KeychainService& keychain, DemoSandboxStore& demoStore);
};

} // namespace quillmark
