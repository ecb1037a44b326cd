#pragma once

#include <string>

#include "storage/connection_bookmark.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/services.hpp"

namespace quillmark::test {

// The access key of the S3 server of tests/services, which is also its secret.
inline constexpr const char* s3ServerKey = "S3RVER";

// A bookmark for the test bucket of the S3 server of tests/services
// (path-style); its secret, s3ServerKey, goes into the keychain.
inline ConnectionBookmark s3ServerBookmark(const std::string& name)
{
    return bookmarkOf(name, StorageProtocol::minIO)
        .endpoint(environment("QM_S3_ENDPOINT"))
        .bucket("test-bucket")
        .usePathStyle(true)
        .user(s3ServerKey);
}

} // namespace quillmark::test
