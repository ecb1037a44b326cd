/*
 * Converts a preset to a JSON object and back under the same seven keys. Reading requires all of
 * them, so a key renamed on one side only makes saved presets unreadable.
 */
#include "storage/batch_transfer_preset.hpp"

namespace quillmark {

Json BatchTransferPreset::toJson() const
{
    Json targets = Json::array();
    // The ids keep the vector's order, which is the run order.
    for (const auto& target : targetBookmarkIDs) {
        targets.push_back(target.uuidString());
    }
    Json object = Json::object();
    object["id"] = id.uuidString();
    object["name"] = name;
    object["sourceBookmarkID"] = sourceBookmarkID.uuidString();
    object["sourcePath"] = sourcePath;
    object["targetBookmarkIDs"] = std::move(targets);
    object["targetPath"] = targetPath;
    object["deleteExtraInTarget"] = deleteExtraInTarget;
    return object;
}

BatchTransferPreset BatchTransferPreset::fromJson(const Json& value)
{
    const auto& object = JsonFields::requireObject(value);
    // The initialisers run from top to bottom, so when several fields are bad, the first one
    // listed decides the error.
    return BatchTransferPreset{
        .id = JsonFields::requireUuid(object, "id"),
        .name = JsonFields::requireString(object, "name"),
        .sourceBookmarkID = JsonFields::requireUuid(object, "sourceBookmarkID"),
        .sourcePath = JsonFields::requireString(object, "sourcePath"),
        .targetBookmarkIDs = JsonFields::requireUuidArray(object, "targetBookmarkIDs"),
        .targetPath = JsonFields::requireString(object, "targetPath"),
        .deleteExtraInTarget = JsonFields::requireBool(object, "deleteExtraInTarget"),
    };
}

} // namespace quillmark
