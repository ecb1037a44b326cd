/*
 * Converts a bookmark to a JSON object and back under the same keys. The caller chooses how the
 * creation date is written, so reading needs the same JsonDateEncoding that writing used. The
 * protocol travels as its raw text and must map back to a known protocol. The two optional fields
 * appear only when they are set.
 */
#include "storage/connection_bookmark.hpp"

#include "storage/record_decoding_error.hpp"

namespace quillmark {

Json ConnectionBookmark::toJson(JsonDateEncoding dateEncoding) const
{
    Json object = Json::object();
    object["id"] = id.uuidString();
    object["name"] = name;
    object["storageProtocol"] = std::string(storageProtocol.rawValue());
    object["endpoint"] = endpoint;
    object["region"] = region;
    object["bucket"] = bucket;
    object["accessKeyOrUsername"] = accessKeyOrUsername;
    object["port"] = port;
    object["initialPath"] = initialPath;
    object["usePathStyle"] = usePathStyle;
    // An unset path leaves the key out instead of writing null; a path that is set but empty is
    // still written.
    if (identityFilePath) {
        object["identityFilePath"] = *identityFilePath;
    }
    if (sandboxProfileKey) {
        object["sandboxProfileKey"] = *sandboxProfileKey;
    }
    object["createdAt"] = JsonFields::encodeDate(createdAt, dateEncoding);
    return object;
}

ConnectionBookmark ConnectionBookmark::fromJson(const Json& value, JsonDateEncoding dateEncoding)
{
    const auto& object = JsonFields::requireObject(value);
    // The protocol is resolved before the other fields, so an unknown one is reported first, and
    // its text is kept for the message.
    const auto protocolText = JsonFields::requireString(object, "storageProtocol");
    const auto protocol = StorageProtocol::fromRawValue(protocolText);
    // An unknown protocol rejects the whole bookmark rather than falling back on the member's
    // default, demoSandbox.
    if (!protocol) {
        throw RecordDecodingError("unknown storageProtocol \"" + protocolText + "\"");
    }
    // C++ wants these initialisers in the order of the members' declaration. A member left out
    // here would silently take its default, so a new field needs a line both here and in toJson().
    return ConnectionBookmark{
        .id = JsonFields::requireUuid(object, "id"),
        .name = JsonFields::requireString(object, "name"),
        .storageProtocol = *protocol,
        .endpoint = JsonFields::requireString(object, "endpoint"),
        .region = JsonFields::requireString(object, "region"),
        .bucket = JsonFields::requireString(object, "bucket"),
        .accessKeyOrUsername = JsonFields::requireString(object, "accessKeyOrUsername"),
        .port = JsonFields::requireInt64(object, "port"),
        .initialPath = JsonFields::requireString(object, "initialPath"),
        .usePathStyle = JsonFields::requireBool(object, "usePathStyle"),
        .identityFilePath = JsonFields::optionalString(object, "identityFilePath"),
        .sandboxProfileKey = JsonFields::optionalString(object, "sandboxProfileKey"),
        .createdAt = JsonFields::requireDate(object, "createdAt", dateEncoding),
    };
}

} // namespace quillmark
