/*
 * Builds the demo content in memory: a fixed list of bookmarks and a map of buckets filled with
 * folders and files. The two are tied by the profile keys, since each bookmark carries the key
 * under which initialStore fills a bucket; if they differed, the bookmark would open on an empty
 * listing. Seeding goes through the store's own entry factories, so seeded entries have the same
 * shape as uploaded ones. The bookmark list is made once and shared, while each call for the seed
 * builds new maps that the caller owns.
 */
#include "storage/demo_sandbox_data.hpp"

#include <utility>

namespace quillmark {

namespace {

ConnectionBookmark demoBookmark(const char* id, std::string name, std::string endpoint, std::string region,
                                std::string bucket, std::string accessKey, bool usePathStyle,
                                std::string_view profileKey, Date createdAt)
{
    ConnectionBookmark bookmark;
    // The optional is dereferenced without a test, so id has to be a text that Uuid::fromString
    // accepts. Literal ids also keep each demo bookmark's identity the same from one process to
    // the next.
    bookmark.id = *Uuid::fromString(id);
    bookmark.name = std::move(name);
    bookmark.storageProtocol = StorageProtocol::demoSandbox;
    bookmark.endpoint = std::move(endpoint);
    bookmark.region = std::move(region);
    bookmark.bucket = std::move(bucket);
    bookmark.accessKeyOrUsername = std::move(accessKey);
    bookmark.port = 443;
    bookmark.initialPath = "/";
    bookmark.usePathStyle = usePathStyle;
    bookmark.sandboxProfileKey = std::string(profileKey);
    bookmark.createdAt = createdAt;
    return bookmark;
}

ByteBuffer bytesOf(std::string_view text)
{
    // The view's length decides the size, so the closing NUL of a literal does not become a byte
    // of the file.
    return ByteBuffer(text.begin(), text.end());
}

ByteBuffer repeated(std::string_view piece, std::size_t count)
{
    ByteBuffer data;
    // One allocation serves the whole buffer: the 12 characters of dmgPiece taken 2,400 times
    // reserve 28,800 bytes. A count of 0 gives an empty buffer.
    data.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        data.insert(data.end(), piece.begin(), piece.end());
    }
    return data;
}

// Seeded tags are stored with their quotes, as a store reports them.
std::string quoted(std::string_view tag)
{
    return "\"" + std::string(tag) + "\"";
}

// Writes entries into one bucket that it only refers to, so the map holding the bucket must
// outlive it. Adding further profiles to that map is harmless, because std::map never moves its
// elements.
class SeedBucket {
public:
    explicit SeedBucket(DemoSandboxStore::Bucket& bucket) : m_bucket(bucket) {}

    void folder(const std::string& key, Date modifiedAt)
    {
        // The key must already end in "/". The factory would add a missing one to the item's path
        // but not to the map key used here, and list would then not find the folder's entry.
        m_bucket.insert_or_assign(key, DemoSandboxStore::makeFolderEntry(key, modifiedAt));
    }
    void file(const std::string& key, ByteBuffer data, Date modifiedAt, std::string_view tag)
    {
        // A key given twice keeps the later entry.
        m_bucket.insert_or_assign(key, DemoSandboxStore::makeFileEntry(key, std::move(data), modifiedAt, quoted(tag)));
    }

private:
    DemoSandboxStore::Bucket& m_bucket;
};

constexpr std::string_view indexPage = "<!doctype html><html><body><h1>Quillmark Edge CDN</h1></body></html>";
constexpr std::string_view dmgPiece = "DMG-PAYLOAD-";

} // namespace

DemoSandboxData::SigningCredentials DemoSandboxData::defaultSigningCredentials()
{
    return {std::string(defaultAccessKeyID), std::string(defaultSecretAccessKey)};
}

const std::vector<ConnectionBookmark>& DemoSandboxData::defaultBookmarks()
{
    // Initialised on the first call, even when several threads arrive together; the returned
    // reference stays valid until the process shuts down.
    static const std::vector<ConnectionBookmark> bookmarks = [] {
        const auto now = Date::now();
        return std::vector<ConnectionBookmark>{
            demoBookmark("11111111-1111-4111-8111-111111111101", "Cloudflare R2 \u2014 Edge Assets (Demo)",
                         "https://quillmark-demo.r2.cloudflarestorage.com", "auto", "edge-assets-prod",
                         "R2SMPLIDENTX77Q4W9", true, r2ProfileKey, now),
            demoBookmark("11111111-1111-4111-8111-111111111102", "AWS S3 \u2014 Production Backups (Demo)",
                         "https://s3.us-east-1.amazonaws.com", "us-east-1", "quillmark-prod-backups",
                         "AKIQTRYOUTSAMPLE9Z", false, s3ProfileKey, now),
            demoBookmark("11111111-1111-4111-8111-111111111103", "WebDAV \u2014 Staging Docs (Demo)",
                         "https://dav-staging.quillmark.app/files", "", "", "deploy-bot", true, webdavProfileKey, now),
        };
    }();
    return bookmarks;
}

DemoSandboxStore::Buckets DemoSandboxData::initialStore()
{
    // One reading of the clock serves the whole seed, so the ages are exact to each other: a day
    // is 86,400 seconds back and a week 7 times that, 604,800.
    const auto now = Date::now();
    const auto day = Date::fromTimeIntervalSinceReferenceDate(now.timeIntervalSinceReferenceDate() - 86'400);
    const auto week = Date::fromTimeIntervalSinceReferenceDate(now.timeIntervalSinceReferenceDate() - 604'800);

    DemoSandboxStore::Buckets buckets;

    // Indexing creates the empty bucket for its profile key. The tags below are literals, not
    // hashes of the bytes as entityTagOf makes them for uploads.
    SeedBucket edge(buckets[std::string(r2ProfileKey)]);
    edge.folder("/releases/", now);
    edge.folder("/media/", day);
    edge.file("/index.html", bytesOf(indexPage), now, "a1b2c3d40001");
    edge.file("/manifest.json", bytesOf(R"({"version":"1.0.0","channel":"stable","edge":"cloudflare-r2"})"), now,
              "a1b2c3d40002");
    edge.file("/releases/quillmark-1.0.0.dmg", repeated(dmgPiece, 2'400), now, "f9e8d7c60003");
    edge.file("/releases/checksums.sha256", bytesOf("e3b0c44298fc1c149afbf4c8996fb924  quillmark-1.0.0.dmg\n"), now,
              "f9e8d7c60004");
    edge.file("/media/hero-banner.webp", repeated("WEBP-BYTES-", 1'200), day, "c0ffee120005");
    edge.file("/media/app-preview.mp4", repeated("MP4-STREAM-", 4'800), week, "c0ffee120006");

    SeedBucket production(buckets[std::string(s3ProfileKey)]);
    production.folder("/releases/", day);
    production.folder("/db-snapshots/", now);
    // The page and the disk image have the same bytes, time and tag as in the edge bucket, while
    // the manifest differs in all three. Other files exist on one side only, so comparing the two
    // buckets meets each of these cases.
    production.file("/index.html", bytesOf(indexPage), now, "a1b2c3d40001");
    production.file("/manifest.json", bytesOf(R"({"version":"0.9.8","channel":"staging"})"), day, "old-etag-9999");
    production.file("/releases/quillmark-1.0.0.dmg", repeated(dmgPiece, 2'400), now, "f9e8d7c60003");
    production.file("/db-snapshots/postgres-2026-12-12.sql.zst", repeated("ZSTD-BACKUP-", 3'500), now, "db5544332211");
    production.file("/legacy-notes.txt", bytesOf("Old backup archive retained on S3 only.\n"), week, "legacy000111");

    SeedBucket staging(buckets[std::string(webdavProfileKey)]);
    staging.folder("/specs/", now);
    staging.file("/README.md", bytesOf("# Quillmark Staging WebDAV\n\nDrag files here or sync directly with R2/S3.\n"),
                 now, "dav-1001");
    staging.file("/specs/architecture.md",
                 bytesOf("## Dual-Pane Protocol Architecture\n- Request signing\n- WebDAV client\n"
                         "- In-memory sandbox\n"),
                 day, "dav-1002");
    staging.file("/specs/release-checklist.csv", bytesOf("item,status\nsignatures,PASS\nlisting,PASS\nuploads,PASS\n"),
                 now, "dav-1003");

    return buckets;
}

} // namespace quillmark
