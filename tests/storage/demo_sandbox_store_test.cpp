/*
 * Exercises the in-memory store behind the demo client, which maps a profile and a key to an entry
 * holding a listing item and its bytes. There is no folder tree: a key that ends in a slash is a
 * folder entry, and a listing is worked out from the keys that begin with the folder's path. Paths
 * are first brought into one form, so callers may leave out slashes. Uploads, new folders and
 * deletions change the map and later listings reflect them, also when several threads work at
 * once.
 */
#include "storage/demo_sandbox_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "storage/demo_sandbox_data.hpp"
#include "storage/storage_client_error.hpp"
#include "support/listing_helpers.hpp"

namespace quillmark {
namespace {

using test::bytesOf;
using test::pathsOf;

const std::string edge = "sandbox-r2-edge";

// GoogleTest builds a new fixture for each test, so changes to the store do not carry over. The
// seed comes from a separate call and stays as a record of the original content.
class DemoSandboxStoreTest : public ::testing::Test {
protected:
    DemoSandboxStore store{DemoSandboxData::initialStore()};
    const DemoSandboxStore::Bucket seed = DemoSandboxData::initialStore().at(edge);
};

TEST_F(DemoSandboxStoreTest, ListsTheRootFoldersFirstWithTheirStoredItems)
{
    const auto rows = store.list(edge, "/");
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{"/media/", "/releases/", "/index.html", "/manifest.json"}));
    ASSERT_EQ(rows.size(), 4u);
    // A time on the folder rows shows that they come from stored entries, since a folder row made
    // up from file keys has none.
    EXPECT_TRUE(rows[0].modifiedAt().has_value());
    EXPECT_TRUE(rows[1].modifiedAt().has_value());
    EXPECT_EQ(rows[0].name(), "media");
    EXPECT_EQ(rows[2].etag(), "\"a1b2c3d40001\"");
}

TEST_F(DemoSandboxStoreTest, EveryFormOfAFolderPathListsTheSameFolder)
{
    const auto expected = std::vector<std::string>{"/releases/checksums.sha256", "/releases/quillmark-1.0.0.dmg"};
    // Leading and closing slashes make no difference when listing: each spelling becomes the
    // prefix /releases/.
    for (const auto* path : {"releases", "/releases", "/releases/", "releases/", "//releases//"}) {
        EXPECT_EQ(pathsOf(store.list(edge, path)), expected) << path;
    }
    for (const auto* path : {"", "/", "//"}) {
        EXPECT_EQ(store.list(edge, path).size(), 4u) << path;
    }
}

TEST_F(DemoSandboxStoreTest, FoldersWithoutEntriesGetMadeUpRows)
{
    // Neither /new/ nor /new/deep/ has an entry. The listing derives a row from the next part of
    // each key, and two files below the same folder still give one row.
    store.upload(edge, "/new/deep/file.txt", bytesOf("x"));
    store.upload(edge, "/new/deep/other.txt", bytesOf("y"));

    const auto root = store.list(edge, "/");
    ASSERT_EQ(pathsOf(root),
              (std::vector<std::string>{"/media/", "/new/", "/releases/", "/index.html", "/manifest.json"}));
    const auto& made = root[1];
    // A made-up row has no id, date, tag or type and a size of 0; its size and date are then
    // displayed as a dash.
    EXPECT_EQ(made,
              StorageItem(std::nullopt, "new", "/new/", true, false, 0, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(made.iconName(), "folder.fill");
    EXPECT_EQ(made.formattedSize(), "\u2014");
    EXPECT_EQ(made.formattedModifiedAt(), "\u2014");

    EXPECT_EQ(pathsOf(store.list(edge, "/new/")), (std::vector<std::string>{"/new/deep/"}));
    EXPECT_EQ(pathsOf(store.list(edge, "/new/deep")),
              (std::vector<std::string>{"/new/deep/file.txt", "/new/deep/other.txt"}));
    // Listing a file's path looks for keys below /new/deep/file.txt/ and finds none, which gives
    // an empty result and not an error.
    EXPECT_TRUE(store.list(edge, "/new/deep/file.txt").empty());
}

TEST_F(DemoSandboxStoreTest, UploadStoresAFileWithItsEntityTag)
{
    const auto before = Date::now();
    store.upload(edge, "/abc.txt", bytesOf("abc"));
    // A path without a leading slash is stored under /nested/empty.bin, and a file without bytes
    // is still a real entry.
    store.upload(edge, "nested/empty.bin", {});
    const auto after = Date::now();

    const auto rows = store.list(edge, "/");
    const auto uploaded =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.name() == "abc.txt"; });
    ASSERT_NE(uploaded, rows.end());
    EXPECT_EQ(uploaded->path(), "/abc.txt");
    EXPECT_EQ(uploaded->id(), "/abc.txt");
    EXPECT_EQ(uploaded->size(), 3);
    // The tag is the first 12 hex digits of the data's SHA-256 in double quotes. For abc the
    // digest begins ba7816bf8f01.
    EXPECT_EQ(uploaded->etag(), "\"ba7816bf8f01\"");
    EXPECT_EQ(uploaded->contentType(), std::nullopt);
    EXPECT_GE(*uploaded->modifiedAt(), before);
    EXPECT_LE(*uploaded->modifiedAt(), after);

    const auto nested = store.list(edge, "/nested/");
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].path(), "/nested/empty.bin");
    EXPECT_EQ(nested[0].etag(), "\"e3b0c44298fc\"");
    EXPECT_EQ(store.download(edge, "/nested/empty.bin"), ByteBuffer{});
    EXPECT_EQ(DemoSandboxStore::entityTagOf(bytesOf("abc")), "\"ba7816bf8f01\"");
}

TEST_F(DemoSandboxStoreTest, UploadingAgainReplacesTheEntry)
{
    store.upload(edge, "/index.html", bytesOf("first"));
    store.upload(edge, "/index.html", bytesOf("second!"));
    EXPECT_EQ(store.download(edge, "/index.html"), bytesOf("second!"));
    const auto rows = store.list(edge, "/");
    // Entries are held by key, so the second upload takes the place of the first and does not add
    // a row. Size and tag follow the new bytes: second! has 7.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.path() == "/index.html"; }), 1);
    const auto index =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.path() == "/index.html"; });
    EXPECT_EQ(index->size(), 7);
    EXPECT_EQ(index->etag(), DemoSandboxStore::entityTagOf(bytesOf("second!")));
}

TEST_F(DemoSandboxStoreTest, DownloadReturnsStoredDataOrFailsWithTheKey)
{
    EXPECT_EQ(store.download(edge, "/index.html"), seed.at("/index.html").data);
    EXPECT_EQ(store.download(edge, "index.html"), seed.at("/index.html").data);
    // A stored folder can be downloaded and yields no bytes.
    EXPECT_EQ(store.download(edge, "/releases/"), ByteBuffer{});

    for (const auto* path : {"/missing.txt", "missing.txt"}) {
        try {
            store.download(edge, path);
            ADD_FAILURE() << path << " was found";
        } catch (const StorageClientError& error) {
            EXPECT_EQ(error.kind(), StorageClientError::Kind::notFound);
            // Both spellings give the same message because the error names the normalised key, not
            // the path as passed in.
            EXPECT_STREQ(error.what(), "Object not found: /missing.txt");
        }
    }
    // A made-up folder row has no entry, and an unknown profile holds nothing.
    store.upload(edge, "/made/up.txt", bytesOf("x"));
    EXPECT_THROW(store.download(edge, "/made/"), StorageClientError);
    EXPECT_THROW(store.download("no-such-profile", "/index.html"), StorageClientError);
}

TEST_F(DemoSandboxStoreTest, CreateDirectoryStoresAFolderEntry)
{
    // The closing slash is added to the stored key; without it the entry would be taken for a
    // file.
    store.createDirectory(edge, "/fresh");
    const auto rows = store.list(edge, "/");
    const auto fresh = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.path() == "/fresh/"; });
    ASSERT_NE(fresh, rows.end());
    EXPECT_EQ(fresh->name(), "fresh");
    EXPECT_TRUE(fresh->isDirectory());
    EXPECT_TRUE(fresh->modifiedAt().has_value());
    EXPECT_EQ(fresh->etag(), std::nullopt);

    // Creating an existing folder again gives it the current time.
    const auto week = seed.at("/media/app-preview.mp4").item.modifiedAt();
    // Replacing the folder's own entry leaves the files below it alone, as the count of two
    // confirms.
    store.createDirectory(edge, "/media/");
    // Index 1 is right because /fresh/ was added above and sorts before /media/.
    const auto media = store.list(edge, "/")[1];
    EXPECT_EQ(media.path(), "/media/");
    EXPECT_GT(*media.modifiedAt(), *week);
    EXPECT_EQ(store.list(edge, "/media/").size(), 2u);

    // Parents get no entries of their own.
    store.createDirectory(edge, "/a/b/");
    // Listing the root would still show a row for /a/, made up from the key /a/b/, but there is no
    // entry to download.
    EXPECT_THROW(store.download(edge, "/a/"), StorageClientError);
    EXPECT_EQ(store.download(edge, "/a/b/"), ByteBuffer{});
}

TEST_F(DemoSandboxStoreTest, DeleteRemovesAPrefixOrOneExactKey)
{
    // Without the closing slash the path is one exact key. No entry is called /media, so nothing
    // goes; with the slash, the folder entry and the keys that begin with it are removed.
    store.deletePath(edge, "/media");
    EXPECT_EQ(store.list(edge, "/media/").size(), 2u);

    store.deletePath(edge, "/media/");
    EXPECT_TRUE(store.list(edge, "/media/").empty());
    EXPECT_EQ(pathsOf(store.list(edge, "/")),
              (std::vector<std::string>{"/releases/", "/index.html", "/manifest.json"}));

    store.deletePath(edge, "manifest.json");
    // Deleting something that does not exist is not an error, and neither is naming an unknown
    // profile.
    store.deletePath(edge, "/not-there.txt");
    store.deletePath("no-such-profile", "/");
    EXPECT_EQ(pathsOf(store.list(edge, "/")), (std::vector<std::string>{"/releases/", "/index.html"}));
    EXPECT_TRUE(store.list("no-such-profile", "/").empty());
}

TEST_F(DemoSandboxStoreTest, AnUnknownProfileListsNothingUntilWrittenTo)
{
    const std::string profile = "sandbox-nobody";
    EXPECT_TRUE(store.list(profile, "/").empty());
    // The first write to an unknown profile brings it into being; no earlier registration is
    // needed.
    store.createDirectory(profile, "/docs/");
    store.upload(profile, "/docs/a.txt", bytesOf("a"));
    EXPECT_EQ(pathsOf(store.list(profile, "/")), (std::vector<std::string>{"/docs/"}));
    EXPECT_EQ(pathsOf(store.list(profile, "/docs")), (std::vector<std::string>{"/docs/a.txt"}));
    EXPECT_EQ(store.list(edge, "/").size(), 4u);
}

TEST_F(DemoSandboxStoreTest, ListsAllFilesBelowAFolderInCodePointOrder)
{
    store.upload(edge, "/releases/Zeta.txt", bytesOf("z"));
    store.upload(edge, "/releases/deeper/b.txt", bytesOf("b"));
    // Unlike the plain listing, this one compares characters by code, so the capital Z comes
    // before the small c. It also goes down into deeper folders.
    EXPECT_EQ(pathsOf(store.listAllFilesRecursive(edge, "releases")),
              (std::vector<std::string>{"/releases/Zeta.txt", "/releases/checksums.sha256", "/releases/deeper/b.txt",
                                        "/releases/quillmark-1.0.0.dmg"}));
    // Six seeded files plus the two uploads make 8; the folder entries are left out.
    EXPECT_EQ(store.listAllFilesRecursive(edge, "/").size(), 8u);
    EXPECT_TRUE(store.listAllFilesRecursive("no-such-profile", "/").empty());
}

TEST_F(DemoSandboxStoreTest, EntriesAreOrderedByNaturalNameWithinEachGroup)
{
    // The constructor takes the whole content, from profile to key to entry, so this test can
    // choose names that tell natural order from plain text order. By character code, file10 would
    // precede file2 and B.txt would precede a.txt.
    DemoSandboxStore custom({{"p",
                              {
                                  {"/file10", DemoSandboxStore::makeFileEntry("/file10", {}, Date(), "\"1\"")},
                                  {"/file2", DemoSandboxStore::makeFileEntry("/file2", {}, Date(), "\"2\"")},
                                  {"/B.txt", DemoSandboxStore::makeFileEntry("/B.txt", {}, Date(), "\"3\"")},
                                  {"/a.txt", DemoSandboxStore::makeFileEntry("/a.txt", {}, Date(), "\"4\"")},
                                  {"/zeta/x", DemoSandboxStore::makeFileEntry("/zeta/x", {}, Date(), "\"5\"")},
                              }}});
    EXPECT_EQ(pathsOf(custom.list("p", "/")),
              (std::vector<std::string>{"/zeta/", "/a.txt", "/B.txt", "/file2", "/file10"}));
}

TEST_F(DemoSandboxStoreTest, ConcurrentOperationsLeaveAConsistentStore)
{
    constexpr int writers = 8;
    constexpr int filesEach = 50;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // The writer number is captured by value because the loop variable changes while the
        // threads run. Each thread has a folder to itself, so it can expect to read back exactly
        // what it stored even as the others write.
        threads.emplace_back([this, writer] {
            for (int i = 0; i < filesEach; ++i) {
                const auto path = "/load/" + std::to_string(writer) + "/" + std::to_string(i) + ".txt";
                store.upload(edge, path, bytesOf(path));
                EXPECT_EQ(store.download(edge, path), bytesOf(path));
                (void)store.list(edge, "/load/");
            }
        });
    }
    // The totals below hold once the writers have finished, and the threads use the fixture, which
    // must not go away before them.
    for (auto& thread : threads) {
        thread.join();
    }
    // One made-up folder row per writer gives 8, and 8 * 50 = 400 files must remain if no upload
    // was lost.
    EXPECT_EQ(store.list(edge, "/load/").size(), static_cast<std::size_t>(writers));
    EXPECT_EQ(store.listAllFilesRecursive(edge, "/load/").size(), static_cast<std::size_t>(writers * filesEach));
}

TEST(DemoSandboxStoreShared, IsOneStoreSeededOnFirstUse)
{
    auto& shared = DemoSandboxStore::shared();
    // Both calls must reach the same object, so a change made through one reference is seen
    // through the other.
    EXPECT_EQ(&shared, &DemoSandboxStore::shared());
    EXPECT_FALSE(shared.list("sandbox-s3-prod", "/").empty());
}

TEST(DemoSandboxStorePaths, KeysAndFolderPrefixes)
{
    EXPECT_EQ(DemoSandboxStore::keyOf("/a/b"), "/a/b");
    EXPECT_EQ(DemoSandboxStore::keyOf("a/b"), "/a/b");
    EXPECT_EQ(DemoSandboxStore::keyOf(""), "/");
    EXPECT_EQ(DemoSandboxStore::folderPrefixOf(""), "/");
    EXPECT_EQ(DemoSandboxStore::folderPrefixOf("///"), "/");
    EXPECT_EQ(DemoSandboxStore::folderPrefixOf("a"), "/a/");
    // Slashes at both ends shrink to one, but the double slash in the middle stays, as it may be
    // part of a key. keyOf does less and just makes sure of the leading slash.
    EXPECT_EQ(DemoSandboxStore::folderPrefixOf("//a//b//"), "/a//b/");
}

} // namespace
} // namespace quillmark
