#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/date.hpp"
#include "storage/json_date_encoding.hpp"
#include "storage/json_fields.hpp"
#include "storage/storage_protocol.hpp"
#include "storage/uuid.hpp"

namespace quillmark {

// One saved connection. Secrets are never part of it: they live in the
// keychain under the bookmark's id.
struct ConnectionBookmark {
    Uuid id;
    std::string name;
    StorageProtocol storageProtocol = StorageProtocol::demoSandbox;
    std::string endpoint;
    std::string region;
    std::string bucket;
    std::string accessKeyOrUsername;
    std::int64_t port = 0;
    std::string initialPath;
    bool usePathStyle = false;
    std::optional<std::string> identityFilePath;
    std::optional<std::string> sandboxProfileKey;
    Date createdAt;

    Json toJson(JsonDateEncoding dateEncoding) const;
    // Throws RecordDecodingError when the layout is not a bookmark's.
    static ConnectionBookmark fromJson(const Json& value, JsonDateEncoding dateEncoding);

    bool operator==(const ConnectionBookmark&) const = default;
};

} // namespace quillmark
