#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/connection_bookmark.hpp"
#include "storage/demo_sandbox_store.hpp"

namespace quillmark {

// The constants of the demo sandbox: its profiles, the bookmarks shown when
// nothing is stored, the credentials that sign demo links, and the seed.
class DemoSandboxData {
public:
    static constexpr std::string_view r2ProfileKey = "sandbox-r2-edge";
    static constexpr std::string_view s3ProfileKey = "sandbox-s3-prod";
    static constexpr std::string_view webdavProfileKey = "sandbox-webdav-staging";

    // Demo links are signed like real ones but lead to made-up hosts, so these
    // credentials open nothing; a caller may still pass others.
    struct SigningCredentials {
        std::string accessKeyID;
        std::string secretAccessKey;

        bool operator==(const SigningCredentials&) const = default;
    };
    static constexpr std::string_view defaultSecretAccessKey = "sample-sandbox-access-phrase-zq81-test";
    // Used when a demo bookmark has no access key id of its own.
    static constexpr std::string_view defaultAccessKeyID = "R2SMPLIDENTX77Q4W9";
    static SigningCredentials defaultSigningCredentials();

    // The three demo bookmarks, made once on first use.
    static const std::vector<ConnectionBookmark>& defaultBookmarks();

    // A fresh seed of the three demo buckets, dated from the moment of the call.
    static DemoSandboxStore::Buckets initialStore();
};

} // namespace quillmark
