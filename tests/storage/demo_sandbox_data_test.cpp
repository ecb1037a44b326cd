/*
 * Pins down the built-in demo content: three bookmarks, the credentials used for signing, and the
 * seed from which a demo store is filled. The bookmarks are built once and shared by reference,
 * whereas each call for the seed builds a new set of buckets. A bookmark leads to its bucket
 * through its profile key, so the keys in both must agree. Other tests rely on the exact counts,
 * sizes and tags checked here, so a change to the seed has to be carried over to them.
 */
#include "storage/demo_sandbox_data.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

std::string textOf(const ByteBuffer& data)
{
    return std::string(data.begin(), data.end());
}

// Rebuilds the filler content of large seed files. The lengths must match the size table:
// DMG-PAYLOAD- has 12 characters, and 2400 copies make 28800 bytes.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(DemoSandboxData, ProfileKeysAndSigningCredentials)
{
    EXPECT_EQ(DemoSandboxData::r2ProfileKey, "sandbox-r2-edge");
    EXPECT_EQ(DemoSandboxData::s3ProfileKey, "sandbox-s3-prod");
    EXPECT_EQ(DemoSandboxData::webdavProfileKey, "sandbox-webdav-staging");
    const auto credentials = DemoSandboxData::defaultSigningCredentials();
    EXPECT_EQ(credentials.secretAccessKey, "sample-sandbox-access-phrase-zq81-test");
    EXPECT_EQ(credentials.secretAccessKey.size(), 38u);
    EXPECT_EQ(credentials.accessKeyID, "R2JRUFVWUIHL75E9B2");
    EXPECT_EQ(credentials.accessKeyID.size(), 18u);
}

TEST(DemoSandboxData, DefaultBookmarksAreMadeOnceWithTheDemoFields)
{
    const auto& bookmarks = DemoSandboxData::defaultBookmarks();
    ASSERT_EQ(bookmarks.size(), 3u);
    // The same address on both calls shows that callers share one list, so references into it stay
    // usable and the creation dates do not move between calls.
    EXPECT_EQ(&bookmarks, &DemoSandboxData::defaultBookmarks());
    EXPECT_EQ(bookmarks, DemoSandboxData::defaultBookmarks());

    struct Expected {
        const char* id;
        const char* name;
        const char* region;
        const char* bucket;
        const char* accessKey;
        bool usePathStyle;
        const char* profile;
    };
    const Expected expected[] = {
        {"11111111-1111-4111-8111-111111111101", "Cloudflare R2 \u2014 Edge Assets (Demo)", "auto", "edge-assets-prod",
         "R2JRUFVWUIHL75E9B2", true, "sandbox-r2-edge"},
        {"11111111-1111-4111-8111-111111111102", "AWS S3 \u2014 Production Backups (Demo)", "us-east-1",
         "quillmark-prod-backups", "AKIQTRYOUTSAMPLE9Z", false, "sandbox-s3-prod"},
        {"11111111-1111-4111-8111-111111111103", "WebDAV \u2014 Staging Docs (Demo)", "", "", "deploy-bot", true,
         "sandbox-webdav-staging"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& bookmark = bookmarks[i];
        SCOPED_TRACE(bookmark.name);
        EXPECT_EQ(bookmark.id, *Uuid::fromString(expected[i].id));
        EXPECT_EQ(bookmark.name, expected[i].name);
        EXPECT_EQ(bookmark.storageProtocol, StorageProtocol::demoSandbox);
        EXPECT_TRUE(bookmark.endpoint.starts_with("https://"));
        EXPECT_EQ(bookmark.region, expected[i].region);
        EXPECT_EQ(bookmark.bucket, expected[i].bucket);
        EXPECT_EQ(bookmark.accessKeyOrUsername, expected[i].accessKey);
        EXPECT_EQ(bookmark.port, 443);
        EXPECT_EQ(bookmark.initialPath, "/");
        EXPECT_EQ(bookmark.usePathStyle, expected[i].usePathStyle);
        EXPECT_EQ(bookmark.identityFilePath, std::nullopt);
        EXPECT_EQ(bookmark.sandboxProfileKey, expected[i].profile);
        // The creation date is taken when the list is first built, so no fixed value can be
        // expected, just one that is not in the future.
        EXPECT_LE(bookmark.createdAt, Date::now());
    }
    EXPECT_TRUE(bookmarks[0].endpoint.find(".r2.cloudflarestorage.com") != std::string::npos);
    EXPECT_TRUE(bookmarks[1].endpoint.find("us-east-1") != std::string::npos);
    EXPECT_TRUE(bookmarks[2].endpoint.ends_with("/files"));
    for (const auto& bookmark : {bookmarks[0], bookmarks[1]}) {
        EXPECT_EQ(bookmark.endpoint.find('/', std::string("https://").size()), std::string::npos) << bookmark.endpoint;
    }
}

TEST(DemoSandboxData, SeedHoldsTheThreeBucketsExactly)
{
    // The two readings enclose the call, which bounds the seed's own idea of now without needing
    // to control the clock.
    const auto before = Date::now();
    const auto buckets = DemoSandboxData::initialStore();
    const auto after = Date::now();
    ASSERT_EQ(buckets.size(), 3u);

    struct Seeded {
        const char* profile;
        const char* key;
        std::int64_t size;
        int age;         // 0 now, 1 day, 7 week
        const char* tag; // nullptr for folders
    };
    // One row per seeded entry. The totals checked below, 8 + 7 + 4 = 19, equal the number of
    // rows, so an extra entry in the seed fails the test as surely as a missing one.
    const Seeded seeded[] = {
        {"sandbox-r2-edge", "/releases/", 0, 0, nullptr},
        {"sandbox-r2-edge", "/media/", 0, 1, nullptr},
        {"sandbox-r2-edge", "/index.html", 68, 0, "a1b2c3d40001"},
        {"sandbox-r2-edge", "/manifest.json", 61, 0, "a1b2c3d40002"},
        {"sandbox-r2-edge", "/releases/quillmark-1.0.0.dmg", 28'800, 0, "f9e8d7c60003"},
        {"sandbox-r2-edge", "/releases/checksums.sha256", 54, 0, "f9e8d7c60004"},
        {"sandbox-r2-edge", "/media/hero-banner.webp", 13'200, 1, "c0ffee120005"},
        {"sandbox-r2-edge", "/media/app-preview.mp4", 52'800, 7, "c0ffee120006"},
        {"sandbox-s3-prod", "/releases/", 0, 1, nullptr},
        {"sandbox-s3-prod", "/db-snapshots/", 0, 0, nullptr},
        {"sandbox-s3-prod", "/index.html", 68, 0, "a1b2c3d40001"},
        {"sandbox-s3-prod", "/manifest.json", 39, 1, "old-etag-9999"},
        {"sandbox-s3-prod", "/releases/quillmark-1.0.0.dmg", 28'800, 0, "f9e8d7c60003"},
        {"sandbox-s3-prod", "/db-snapshots/postgres-2026-12-12.sql.zst", 42'000, 0, "db5544332211"},
        {"sandbox-s3-prod", "/legacy-notes.txt", 40, 7, "legacy000111"},
        {"sandbox-webdav-staging", "/specs/", 0, 0, nullptr},
        {"sandbox-webdav-staging", "/README.md", 73, 0, "dav-1001"},
        {"sandbox-webdav-staging", "/specs/architecture.md", 89, 1, "dav-1002"},
        {"sandbox-webdav-staging", "/specs/release-checklist.csv", 54, 0, "dav-1003"},
    };
    EXPECT_EQ(buckets.at("sandbox-r2-edge").size(), 8u);
    EXPECT_EQ(buckets.at("sandbox-s3-prod").size(), 7u);
    EXPECT_EQ(buckets.at("sandbox-webdav-staging").size(), 4u);

    // This entry has age 0, so its date is the instant the seed was built. The loop measures the
    // other dates from it, and that works because the whole seed uses a single instant.
    const auto now = buckets.at("sandbox-r2-edge").at("/releases/").item.modifiedAt().value();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    for (const auto& [profile, key, size, age, tag] : seeded) {
        SCOPED_TRACE(std::string(profile) + key);
        const auto& entry = buckets.at(profile).at(key);
        const auto& item = entry.item;
        // Folders are the rows without a tag; they are stored as entries of their own, with no
        // data.
        const bool folder = tag == nullptr;
        EXPECT_EQ(item.id(), key);
        EXPECT_EQ(item.path(), key);
        EXPECT_EQ(item.isDirectory(), folder);
        EXPECT_FALSE(item.isParentDirectory());
        EXPECT_EQ(item.size(), size);
        // The size shown in a listing and the length of the stored data are separate values, so
        // both are compared with the table.
        EXPECT_EQ(static_cast<std::int64_t>(entry.data.size()), size);
        EXPECT_EQ(item.contentType(), std::nullopt);
        // An age of 7 means exactly 7 * 86400 = 604800 seconds before now, compared without
        // tolerance.
        EXPECT_EQ(item.modifiedAt()->timeIntervalSinceReferenceDate(),
                  now.timeIntervalSinceReferenceDate() - age * 86'400.0);
        if (folder) {
            EXPECT_EQ(item.etag(), std::nullopt);
        } else {
            // The double quotes are part of the stored tag. A tag of 12 characters such as
            // a1b2c3d40001 therefore has a length of 14.
            EXPECT_EQ(item.etag(), "\"" + std::string(tag) + "\"");
            EXPECT_EQ(item.etag()->size(), std::string(tag).size() + 2);
        }
    }

    const auto& edge = buckets.at("sandbox-r2-edge");
    // The name is the last part of the key without its slashes, while the path keeps them.
    EXPECT_EQ(edge.at("/releases/").item.name(), "releases");
    EXPECT_EQ(edge.at("/releases/quillmark-1.0.0.dmg").item.name(), "quillmark-1.0.0.dmg");
    EXPECT_EQ(textOf(edge.at("/index.html").data),
              "<!doctype html><html><body><h1>Quillmark Edge CDN</h1></body></html>");
    EXPECT_EQ(textOf(edge.at("/manifest.json").data),
              R"({"version":"1.0.0","channel":"stable","edge":"cloudflare-r2"})");
    EXPECT_EQ(textOf(edge.at("/releases/quillmark-1.0.0.dmg").data), repeated("DMG-PAYLOAD-", 2'400));
    EXPECT_EQ(textOf(edge.at("/releases/checksums.sha256").data),
              "e3b0c44298fc1c149afbf4c8996fb924  quillmark-1.0.0.dmg\n");
    EXPECT_EQ(textOf(edge.at("/media/hero-banner.webp").data), repeated("WEBP-BYTES-", 1'200));
    EXPECT_EQ(textOf(edge.at("/media/app-preview.mp4").data), repeated("MP4-STREAM-", 4'800));

    // Production shares the index page and the disk image with the edge profile byte for byte. Its
    // manifest has the same key but other content, a day older, and the notes and the snapshot
    // exist here alone. Comparing the two profiles thus meets equal, changed and missing files.
    const auto& production = buckets.at("sandbox-s3-prod");
    EXPECT_EQ(production.at("/index.html").data, edge.at("/index.html").data);
    EXPECT_EQ(textOf(production.at("/manifest.json").data), R"({"version":"0.9.8","channel":"staging"})");
    EXPECT_EQ(production.at("/releases/quillmark-1.0.0.dmg").data, edge.at("/releases/quillmark-1.0.0.dmg").data);
    EXPECT_EQ(textOf(production.at("/db-snapshots/postgres-2026-12-12.sql.zst").data), repeated("ZSTD-BACKUP-", 3'500));
    EXPECT_EQ(textOf(production.at("/legacy-notes.txt").data), "Old backup archive retained on S3 only.\n");

    const auto& staging = buckets.at("sandbox-webdav-staging");
    EXPECT_EQ(textOf(staging.at("/README.md").data),
              "# Quillmark Staging WebDAV\n\nDrag files here or sync directly with R2/S3.\n");
    // Just the opening line is compared here; the size table above still fixes the full lengths at
    // 89 and 54 bytes.
    EXPECT_TRUE(textOf(staging.at("/specs/architecture.md").data).starts_with("## Dual-Pane Protocol Architecture\n"));
    EXPECT_TRUE(textOf(staging.at("/specs/release-checklist.csv").data).starts_with("item,status\n"));
}

TEST(DemoSandboxData, EveryCallBuildsAFreshSeed)
{
    auto first = DemoSandboxData::initialStore();
    // Emptying one result must not show up in the next, so a test may change its seed freely.
    first.at("sandbox-r2-edge").clear();
    EXPECT_EQ(DemoSandboxData::initialStore().at("sandbox-r2-edge").size(), 8u);
}

} // namespace
} // namespace quillmark
