/*
 * Answers each question about a connection kind from one constant table. The enumerator's number
 * is the row index, so the getters are plain array reads, and the reverse lookup from a raw value
 * walks the kinds in the same order. Enum, table and case list must therefore change together.
 */
#include "storage/storage_protocol.hpp"

namespace quillmark {

namespace {

struct ProtocolFacts {
    // Also what fromRawValue matches, so changing a text here stops values saved under the old one
    // from being recognised.
    std::string_view rawValue;
    std::string_view systemImage;
    std::string_view defaultRegion;
    std::string_view defaultEndpointHint;
    bool isS3Compatible;
    // Separate from isS3Compatible because the demo sandbox supports presigned URLs without being
    // S3-compatible.
    bool supportsPresignedURL;
};

// One row per kind, in declaration order.
constexpr std::array<ProtocolFacts, StorageProtocol::caseCount> facts{{
    {"Cloudflare R2", "bolt.horizontal.icloud.fill", "auto", "https://<account-id>.r2.cloudflarestorage.com", true,
     true},
    {"AWS S3", "externaldrive.badge.icloud", "us-east-1", "https://s3.us-east-1.amazonaws.com", true, true},
    {"Backblaze B2", "flame.fill", "us-west-004", "https://s3.us-west-004.backblazeb2.com", true, true},
    {"DO Spaces", "drop.fill", "nyc3", "https://nyc3.digitaloceanspaces.com", true, true},
    {"MinIO", "server.rack", "us-east-1", "https://play.min.io:9000", true, true},
    {"Wasabi", "leaf.fill", "us-east-1", "https://s3.wasabisys.com", true, true},
    {"WebDAV", "globe", "", "https://cloud.example.com/remote.php/dav/files/user", false, false},
    {"SFTP", "terminal.fill", "", "sftp.example.com", false, false},
    {"Local Folder", "folder.fill", "", "/Users/you/Documents", false, false},
    {"Demo Sandbox", "sparkles.rectangle.stack.fill", "", "sandbox://demo.local", false, true},
}};

// digitalOceanSpaces is the fourth enumerator, value 3, and so reads the "DO Spaces" row.
// Inserting a kind without its row at the same place shifts the facts of those after it; a row
// missing at the end still compiles and yields empty texts and false flags.
const ProtocolFacts& factsOf(StorageProtocol protocol)
{
    return facts[static_cast<std::size_t>(protocol.kind())];
}

} // namespace

const std::array<StorageProtocol, StorageProtocol::caseCount>& StorageProtocol::allCases()
{
    // Each Kind converts implicitly through the constexpr constructor, so the list is built at
    // compile time.
    static constexpr std::array<StorageProtocol, caseCount> cases{
        cloudflareR2, awsS3, backblazeB2, digitalOceanSpaces, minIO, wasabi, webDAV, sftp, local, demoSandbox,
    };
    return cases;
}

std::optional<StorageProtocol> StorageProtocol::fromRawValue(std::string_view rawValue)
{
    for (const auto protocol : allCases()) {
        if (factsOf(protocol).rawValue == rawValue) {
            return protocol;
        }
    }
    // An unknown text, or one in another case such as "aws s3", gives no protocol rather than a
    // default.
    return std::nullopt;
}

std::string_view StorageProtocol::rawValue() const
{
    return factsOf(*this).rawValue;
}
std::string_view StorageProtocol::systemImage() const
{
    return factsOf(*this).systemImage;
}
std::string_view StorageProtocol::defaultRegion() const
{
    return factsOf(*this).defaultRegion;
}
std::string_view StorageProtocol::defaultEndpointHint() const
{
    return factsOf(*this).defaultEndpointHint;
}
bool StorageProtocol::isS3Compatible() const
{
    return factsOf(*this).isS3Compatible;
}
bool StorageProtocol::supportsPresignedURL() const
{
    return factsOf(*this).supportsPresignedURL;
}

} // namespace quillmark
