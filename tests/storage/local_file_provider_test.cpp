/*
 * Runs LocalFileProvider against a real temporary folder and checks both what it returns and what
 * is left on disk. The provider sees only the "root" subfolder, so tests can put files beside it
 * and prove that writes and deletes stay inside. Failures come in three kinds that callers must
 * tell apart: file system errors with a code, refusals with a sentence, and cancellation. Tests
 * that change process-wide limits or the user id do so in a child process, which reports through
 * its exit status. The last test checks how a bookmark's endpoint becomes the root.
 */
#include "storage/local_file_provider.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "network/storage_engine.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "support/bookmark_builder.hpp"
#include "support/listing_helpers.hpp"
#include "support/temporary_folder.hpp"
#include "support/untouchable_keychain.hpp"

namespace quillmark {
namespace {

using test::bytesOf;
using test::pathsOf;

namespace fs = std::filesystem;

// Every name in a folder, hidden ones included.
std::vector<std::string> allNames(const fs::path& folder)
{
    // Iteration order is unspecified, so the names are sorted before they are compared. Reading
    // the disk directly also shows scraps that listDirectory would hide, such as a leftover
    // temporary file with a leading dot.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the operation and returns the code of the file system error it throws. If nothing is
// thrown, the test is marked as failed and an empty code comes back, so the caller's comparison
// fails too. Exceptions of other types pass through to the test framework.
template <typename Operation> std::error_code fileSystemErrorOf(Operation&& operation)
{
    try {
        operation();
    } catch (const fs::filesystem_error& error) {
        return error.code();
    }
    ADD_FAILURE() << "no file system error";
    return {};
}

// The counterpart for operations the provider declines by policy: it checks the kind and returns
// the sentence. Callers may ignore the result, because a missing refusal is already recorded as a
// failure here.
template <typename Operation> std::string refusalOf(Operation&& operation)
{
    try {
        operation();
    } catch (const StorageClientError& error) {
        EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
        return error.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

// Declaration order matters: root is built from folder, provider from root, and token from stop.
// The provider is constructed before SetUp creates the root, so its constructor must accept a
// folder that does not exist yet.
class LocalFileProviderTest : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    fs::path root = folder.path() / "root";
    LocalFileProvider provider{root};
    std::stop_source stop;
    std::stop_token token = stop.get_token();

    void SetUp() override { fs::create_directory(root); }
    std::string read(const std::string& relative) const { return folder.read("root/" + relative); }
    void write(const std::string& relative, const std::string& content) const
    {
        folder.write("root/" + relative, content);
    }
};

TEST_F(LocalFileProviderTest, ListsVisibleEntriesFoldersFirstInNaturalOrder)
{
    // Plain byte order would put "file10" before "file2"; natural order compares 2 with 10 as
    // numbers. The two dotted names, one file and one folder, must not appear in the listing.
    for (const auto* name : {".hidden", "b.txt", "A.txt", "file10", "file2"}) {
        write(name, "12345");
    }
    fs::create_directory(root / "zeta");
    fs::create_directory(root / ".git");

    const auto items = provider.listDirectory("/", token);
    EXPECT_EQ(pathsOf(items), (std::vector<std::string>{"/zeta/", "/A.txt", "/b.txt", "/file2", "/file10"}));
    ASSERT_EQ(items.size(), 5u);

    const auto& zeta = items[0];
    EXPECT_EQ(zeta.name(), "zeta");
    EXPECT_EQ(zeta.id(), "/zeta/");
    EXPECT_TRUE(zeta.isDirectory());
    // A folder reports size 0 but is shown with a dash, so it is not mistaken for an empty file.
    EXPECT_EQ(zeta.size(), 0);
    EXPECT_EQ(zeta.formattedSize(), "\u2014");
    EXPECT_FALSE(zeta.isParentDirectory());

    const auto& file = items[1];
    EXPECT_EQ(file.name(), "A.txt");
    EXPECT_EQ(file.id(), "/A.txt");
    EXPECT_FALSE(file.isDirectory());
    EXPECT_EQ(file.size(), 5);
    EXPECT_EQ(file.etag(), std::nullopt);
    EXPECT_EQ(file.contentType(), std::nullopt);
    ASSERT_TRUE(file.modifiedAt().has_value());
    // The struct keyword is required because a function of the same name hides the type.
    struct stat status {};
    ASSERT_EQ(::stat((root / "A.txt").c_str(), &status), 0);
    const auto expected =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    // A double holding a present-day time in seconds has steps of about 2.4e-7, so exact equality
    // would be too strict, while a microsecond still proves that the fraction was kept.
    EXPECT_NEAR(file.modifiedAt()->timeIntervalSince1970(), expected, 1e-6);
}

TEST_F(LocalFileProviderTest, EveryFormOfAFolderPathNamesTheSameFolder)
{
    write("Sub/b.txt", "b");
    write("top.txt", "t");
    const auto rootItems = provider.listDirectory("/", token);
    EXPECT_EQ(pathsOf(rootItems), (std::vector<std::string>{"/Sub/", "/top.txt"}));
    // These spellings must give equal items, not just the same folder: the paths inside the items
    // are normalised and do not repeat the caller's spelling.
    for (const auto* path : {"", "//", "/./"}) {
        EXPECT_EQ(provider.listDirectory(path, token), rootItems) << path;
    }
    const auto subItems = provider.listDirectory("/Sub", token);
    EXPECT_EQ(pathsOf(subItems), (std::vector<std::string>{"/Sub/b.txt"}));
    for (const auto* path : {"Sub", "/Sub/", "//Sub//"}) {
        EXPECT_EQ(provider.listDirectory(path, token), subItems) << path;
    }
    EXPECT_EQ(provider.download("Sub/b.txt", token), bytesOf("b"));
    // A trailing slash on a file is dropped, although the plain system call would reject such a
    // path.
    EXPECT_EQ(provider.download("/Sub/b.txt/", token), bytesOf("b"));
}

TEST_F(LocalFileProviderTest, AnEntryWhoseValuesCannotBeReadIsAnUndatedEmptyFile)
{
    // The link's target does not exist, so asking for its size or date fails. The entry must still
    // be listed, since one broken link should not make the whole folder unreadable.
    fs::create_symlink(folder.path() / "nowhere", root / "dangling");
    const auto items = provider.listDirectory("/", token);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], StorageItem(std::nullopt, "dangling", "/dangling", false, false, 0, std::nullopt, std::nullopt,
                                    std::nullopt));
}

TEST_F(LocalFileProviderTest, ListingFailsWithTheFileSystemsError)
{
    write("file.txt", "x");
    EXPECT_EQ(fileSystemErrorOf([&] { provider.listDirectory("/missing/", token); }),
              std::errc::no_such_file_or_directory);
    EXPECT_EQ(fileSystemErrorOf([&] { provider.listDirectory("/file.txt", token); }), std::errc::not_a_directory);
    const LocalFileProvider missingRoot(folder.path() / "gone");
    EXPECT_EQ(fileSystemErrorOf([&] { missingRoot.listDirectory("/", token); }), std::errc::no_such_file_or_directory);
}

// Runs in a child process. Permission bits do not stop the superuser, so the
// check runs as nobody there.
[[noreturn]] void listLockedFolderAsNobody()
{
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. Exit status 2 means that the switch itself failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        std::_Exit(2);
    }
    // Status 3 stands if listing throws no file system error, 4 means an error with another code,
    // and 0 is the expected permission error.
    int status = 3;
    {
        // The folder is created after the user switch, so the unprivileged user owns it and can
        // remove it. The inner block ends before _Exit, which runs no destructors and would leave
        // the folder behind.
        test::TemporaryFolder folder;
        fs::create_directory(folder.path() / "locked");
        fs::permissions(folder.path() / "locked", fs::perms::none);
        const LocalFileProvider provider(folder.path());
        try {
            // An empty stop token can never be stopped, so cancellation plays no part here.
            provider.listDirectory("/locked/", {});
        } catch (const fs::filesystem_error& error) {
            status = error.code() == std::errc::permission_denied ? 0 : 4;
        }
    }
    std::_Exit(status);
}

TEST(LocalFileProviderPermissions, AnUnreadableFolderFailsWithPermissionDenied)
{
    // The change of user cannot be undone, so it must happen in the child; the process running the
    // other tests keeps its rights.
    EXPECT_EXIT(listLockedFolderAsNobody(), ::testing::ExitedWithCode(0), "");
}

// Runs in a child process: the file size limit fails the write just as a
// full disk does.
[[noreturn]] void uploadBeyondTheFileSizeLimit(const LocalFileProvider& provider)
{
    // By default this signal kills the process. Once ignored, the write returns an error instead,
    // which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // The upload is 65,536 bytes against a limit of 4,096, so it fails after some data may already
    // have been written, not at the first byte.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int status = 3;
    try {
        provider.upload(ByteBuffer(64 * 1024, 'x'), "/keep.txt", std::nullopt, {});
    } catch (const fs::filesystem_error& error) {
        status = error.code() == std::errc::file_too_large ? 0 : 4;
    }
    std::_Exit(status);
}

TEST_F(LocalFileProviderTest, DownloadReadsTheWholeFile)
{
    // The size is 3,145,745 bytes, 17 more than 3 MiB, so reading in power-of-two blocks ends with
    // a short one. Multiplying by 7 runs through all 256 byte values, NUL and line breaks
    // included, so text handling would show up as a difference.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    write("big.bin", big);
    write("empty", "");
    EXPECT_EQ(provider.download("/big.bin", token), bytesOf(big));
    EXPECT_EQ(provider.download("/empty", token), ByteBuffer{});
    EXPECT_EQ(fileSystemErrorOf([&] { provider.download("/missing.txt", token); }),
              std::errc::no_such_file_or_directory);
    fs::create_directory(root / "folder");
    EXPECT_EQ(fileSystemErrorOf([&] { provider.download("/folder/", token); }), std::errc::is_a_directory);
}

TEST_F(LocalFileProviderTest, ABoundedDownloadRefusesAFileThatWouldNotFitBeforeReadingIt)
{
    write("big.bin", std::string(3'100'000, 'b'));
    write("fits.bin", std::string(1000, 'f'));
    // The bound is inclusive: fits.bin has exactly 1,000 bytes and is read, while big.bin is
    // refused. Sizes in the message use decimal units, so 3,100,000 bytes become 3.1 MB and 1,000
    // bytes 1 KB.
    const MemoryBound bound{.name = "big.bin", .maxBytes = 1000};
    // The whole size, known before the first read: no part of the file was read.
    EXPECT_EQ(refusalOf([&] { provider.downloadWithin("/big.bin", bound, token); }),
              "\u201C"
              "big.bin\u201D (3.1 MB) is larger than the memory available for a transfer (1 KB); Quillmark "
              "copies a file whole in memory.");
    EXPECT_EQ(provider.downloadWithin("/fits.bin", bound, token), bytesOf(std::string(1000, 'f')));

    // A file that never ends (here a device) stops at the bound.
    fs::create_symlink("/dev/zero", root / "zero");
    // The device has no length that could be checked in advance, so the bound has to be applied
    // during reading. Without that, this call would never return.
    const auto stopped =
        refusalOf([&] { provider.downloadWithin("/zero", MemoryBound{.name = "zero", .maxBytes = 3'000'000}, token); });
    EXPECT_TRUE(stopped.starts_with("\u201Czero\u201D (3.1 MB) is larger")) << stopped;
}

TEST_F(LocalFileProviderTest, UploadCreatesParentsAndReplacesTheFile)
{
    provider.upload(bytesOf("first"), "/new/deep/x.txt", "text/plain", token);
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_TRUE(fs::is_directory(root / "new/deep"));
    EXPECT_EQ(read("new/deep/x.txt"), "first");

    provider.upload(bytesOf("second, longer"), "/new/deep/x.txt", std::nullopt, token);
    EXPECT_EQ(read("new/deep/x.txt"), "second, longer");
    // Empty content is a valid upload: the file is emptied, not removed.
    provider.upload({}, "/new/deep/x.txt", std::nullopt, token);
    EXPECT_EQ(read("new/deep/x.txt"), "");
    // Three uploads went through this folder, and no temporary file remains beside the result.
    EXPECT_EQ(allNames(root / "new/deep"), (std::vector<std::string>{"x.txt"}));
}

TEST_F(LocalFileProviderTest, UploadWritesASeparateFileAndRenamesItIntoPlace)
{
    write("doc.txt", "old");
    // A hard link still shows the old content: the new bytes went to a new
    // file, never into the old one.
    fs::create_hard_link(root / "doc.txt", folder.path() / "witness");
    provider.upload(bytesOf("new"), "/doc.txt", std::nullopt, token);
    EXPECT_EQ(read("doc.txt"), "new");
    EXPECT_EQ(folder.read("witness"), "old");
}

TEST_F(LocalFileProviderTest, UploadedFilesGetNormalPermissionsUnderTheUmask)
{
    // The expected modes are 0666 with the mask's bits cleared: 022 gives 0644, 027 gives 0640 and
    // 077 gives 0600. The same file is uploaded each time, so from the second round on the mode
    // must come from the current mask and not from the file being replaced.
    for (const auto& [mask, mode] : {std::pair{022, 0644}, std::pair{027, 0640}, std::pair{077, 0600}}) {
        // The mask belongs to the whole process, so it is put back before the assertion that can
        // leave the test early.
        const auto previous = ::umask(static_cast<mode_t>(mask));
        provider.upload(bytesOf("x"), "/mode.txt", std::nullopt, token);
        ::umask(previous);
        struct stat status {};
        ASSERT_EQ(::stat((root / "mode.txt").c_str(), &status), 0);
        // Masking with 07777 drops the file type bits and keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(mode)) << std::oct << mask;
    }
}

TEST_F(LocalFileProviderTest, UploadIntoAMissingRootCreatesIt)
{
    // Both "later" and "root" are missing, so the upload has to create the root's own parent as
    // well.
    const LocalFileProvider fresh(folder.path() / "later/root");
    fresh.upload(bytesOf("x"), "/a.txt", std::nullopt, token);
    EXPECT_EQ(folder.read("later/root/a.txt"), "x");
}

TEST_F(LocalFileProviderTest, UploadFailsWhereAFolderOrFileIsInTheWay)
{
    write("file.txt", "keep");
    fs::create_directory(root / "folder");
    // Three obstacles: a file where a parent folder is needed, a folder at the target, and the
    // root itself as the target.
    EXPECT_EQ(fileSystemErrorOf([&] { provider.upload(bytesOf("x"), "/file.txt/inner.txt", std::nullopt, token); }),
              std::errc::not_a_directory);
    EXPECT_EQ(fileSystemErrorOf([&] { provider.upload(bytesOf("x"), "/folder", std::nullopt, token); }),
              std::errc::is_a_directory);
    EXPECT_EQ(fileSystemErrorOf([&] { provider.upload(bytesOf("x"), "/", std::nullopt, token); }),
              std::errc::is_a_directory);
    EXPECT_EQ(read("file.txt"), "keep");
    // The failed uploads must also clean up after themselves: no temporary file in the root, and
    // none inside the folder that was in the way.
    EXPECT_EQ(allNames(root), (std::vector<std::string>{"file.txt", "folder"}));
    EXPECT_TRUE(fs::is_empty(root / "folder"));
}

// A write that runs out of room leaves the old file whole and no scrap.
TEST_F(LocalFileProviderTest, AFailedWriteLeavesTheOldFileIntact)
{
    write("keep.txt", "the old content");
    EXPECT_EXIT(uploadBeyondTheFileSizeLimit(provider), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read("keep.txt"), "the old content");
    EXPECT_EQ(allNames(root), (std::vector<std::string>{"keep.txt"}));
}

TEST_F(LocalFileProviderTest, ConcurrentUploadsLeaveOneWholeVersion)
{
    // Each version is filled with a single letter from 'a' to 'f', so a mixture of two writers'
    // bytes would equal none of them.
    std::vector<ByteBuffer> versions;
    for (char fill = 'a'; fill < 'a' + 6; ++fill) {
        versions.emplace_back(512 * 1024, static_cast<std::uint8_t>(fill));
    }
    std::vector<std::thread> writers;
    for (const auto& version : versions) {
        // The lambda captures a reference to an element of versions. That is valid because the
        // vector is not changed again and outlives the threads, which are joined below.
        writers.emplace_back([&] { provider.upload(version, "/shared.bin", std::nullopt, token); });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto result = provider.download("/shared.bin", token);
    // Which writer wins is left open; the content only has to be one version in full.
    EXPECT_NE(std::find(versions.begin(), versions.end(), result), versions.end());
    EXPECT_EQ(allNames(root), (std::vector<std::string>{"shared.bin"}));
}

TEST_F(LocalFileProviderTest, CreateDirectoryMakesIntermediatesAndAcceptsExistingFolders)
{
    provider.createDirectory("/a/b/c/", token);
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    // Creating a folder that already exists succeeds, also for a parent and for the root, so
    // callers need not check first.
    provider.createDirectory("/a/b/c/", token);
    provider.createDirectory("/a", token);
    provider.createDirectory("/", token);
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));

    write("file.txt", "x");
    EXPECT_EQ(fileSystemErrorOf([&] { provider.createDirectory("/file.txt/", token); }), std::errc::not_a_directory);
    EXPECT_EQ(read("file.txt"), "x");
}

TEST_F(LocalFileProviderTest, DeleteRemovesFilesAndWholeFolders)
{
    write("Sub/inner/deep.txt", "d");
    write("Sub/b.txt", "b");
    // A hidden file does not show in listings, but it must go with its folder, or removing the
    // folder would fail as not empty.
    write("Sub/.hidden", "h");
    write("keep.txt", "k");
    provider.deletePath("/Sub/", token);
    EXPECT_FALSE(fs::exists(root / "Sub"));
    provider.deletePath("/keep.txt", token);
    EXPECT_TRUE(fs::is_empty(root));

    EXPECT_EQ(fileSystemErrorOf([&] { provider.deletePath("/missing.txt", token); }),
              std::errc::no_such_file_or_directory);
    // A missing parent gives the same code as a missing file.
    EXPECT_EQ(fileSystemErrorOf([&] { provider.deletePath("/missing/inner.txt", token); }),
              std::errc::no_such_file_or_directory);
}

TEST_F(LocalFileProviderTest, DeletingTheRootIsRefused)
{
    write("keep.txt", "k");
    // The spellings that list the root are refused here as well, so none of them can slip past the
    // check and empty the folder.
    for (const auto* path : {"/", "", "//", "/./"}) {
        EXPECT_EQ(refusalOf([&] { provider.deletePath(path, token); }),
                  "The root of a local folder connection cannot be deleted.")
            << path;
    }
    EXPECT_EQ(read("keep.txt"), "k");
}

TEST_F(LocalFileProviderTest, PresigningIsAlwaysRefused)
{
    write("a.txt", "a");
    // An existing file, a missing one and a path with a parent component get the same sentence, so
    // the refusal does not depend on the path. The same goes for the expiry, from zero to one
    // second more than seven days.
    for (const auto* path : {"/a.txt", "/missing", "/../x"}) {
        for (const std::int64_t expiry : {0, 3600, 604'801}) {
            EXPECT_EQ(refusalOf([&] { provider.generatePresignedURL(path, expiry, token); }),
                      "Local folders do not support S3 presigned URLs.");
        }
    }
}

TEST_F(LocalFileProviderTest, ParentComponentsAreRefusedBeforeTouchingTheDisk)
{
    // The file lies next to the root, exactly where "/../outside.txt" would lead if the path were
    // resolved.
    folder.write("outside.txt", "secret");
    // A root that does not exist yet proves that nothing was created or read.
    const LocalFileProvider fresh(folder.path() / "fresh");
    // The paths are refused for containing a parent component, not for where they end up: "/a/.."
    // would resolve to the root itself and is refused all the same. The operations take the client
    // as a parameter so that each can run against both providers.
    const std::vector<std::function<void(const LocalFileProvider&)>> operations = {
        [&](const auto& client) { client.listDirectory("/..", token); },
        [&](const auto& client) { client.listDirectory("/a/../..", token); },
        [&](const auto& client) { client.download("/../outside.txt", token); },
        [&](const auto& client) { client.upload(bytesOf("x"), "/a/../../x", std::nullopt, token); },
        [&](const auto& client) { client.upload(bytesOf("x"), "../outside.txt", std::nullopt, token); },
        [&](const auto& client) { client.createDirectory("/a/../../b/", token); },
        [&](const auto& client) { client.deletePath("/../outside.txt", token); },
        [&](const auto& client) { client.deletePath("/a/..", token); },
    };
    for (const auto& operation : operations) {
        EXPECT_NE(refusalOf([&] { operation(fresh); }).find("\"..\""), std::string::npos);
        // The second run uses a root that exists, so the refusal is not just a result of the
        // missing folder.
        EXPECT_FALSE(refusalOf([&] { operation(provider); }).empty());
    }
    EXPECT_FALSE(fs::exists(folder.path() / "fresh"));
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(folder.read("outside.txt"), "secret");
    EXPECT_FALSE(fs::exists(folder.path() / "x"));
    EXPECT_FALSE(fs::exists(folder.path() / "b"));

    // A name that merely contains dots is an ordinary name.
    provider.upload(bytesOf("dots"), "/..a/b..", std::nullopt, token);
    EXPECT_EQ(read("..a/b.."), "dots");
    // The explicit length keeps the NUL byte in the string. Passed on as a C string, the path
    // would end at "/a" and name another file.
    EXPECT_FALSE(refusalOf([&] { provider.download(std::string("/a\0b", 4), token); }).empty());
}

// Adds links to the root: absolute and relative ones to an outside folder, one to a file there,
// and an alias that stays inside. Writes and deletes through the outward links must fail, while
// the alias must keep working.
class LocalFileProviderLinkTest : public LocalFileProviderTest {
protected:
    fs::path outside = folder.path() / "outside";

    void SetUp() override
    {
        // The base class creates the root, which must exist before links can be placed in it.
        LocalFileProviderTest::SetUp();
        folder.write("outside/victim.txt", "untouched");
        fs::create_symlink(outside, root / "out");
        // A relative target is resolved from the folder holding the link, so this one leads to the
        // same place as the absolute link above.
        fs::create_symlink("../outside", root / "relative-out");
        fs::create_symlink(outside / "victim.txt", root / "victim-link.txt");
        write("real/inside.txt", "inside");
        fs::create_symlink("real", root / "alias");
    }

    void expectOutsideUntouched() const
    {
        // Checking the names catches added or removed files; checking the content catches a victim
        // overwritten in place.
        EXPECT_EQ(allNames(outside), (std::vector<std::string>{"victim.txt"}));
        EXPECT_EQ(folder.read("outside/victim.txt"), "untouched");
    }
};

TEST_F(LocalFileProviderLinkTest, WritesNeverFollowALinkOutOfTheRoot)
{
    // Both link forms are tried, since a check that looked only for absolute targets would miss
    // the relative one.
    for (const auto* link : {"/out", "/relative-out"}) {
        const std::string base = link;
        const auto text = refusalOf([&] { provider.upload(bytesOf("x"), base + "/new.txt", std::nullopt, token); });
        EXPECT_NE(text.find("symbolic link"), std::string::npos) << text;
        // Besides a new file, the attempts cover overwriting an existing file, creating a missing
        // subfolder on the way, and making a folder directly.
        refusalOf([&] { provider.upload(bytesOf("x"), base + "/victim.txt", std::nullopt, token); });
        refusalOf([&] { provider.upload(bytesOf("x"), base + "/sub/new.txt", std::nullopt, token); });
        refusalOf([&] { provider.createDirectory(base + "/made/", token); });
    }
    expectOutsideUntouched();

    // Uploading over a link replaces the link, never the file it points to.
    provider.upload(bytesOf("replaced"), "/victim-link.txt", std::nullopt, token);
    EXPECT_FALSE(fs::is_symlink(root / "victim-link.txt"));
    EXPECT_EQ(read("victim-link.txt"), "replaced");
    expectOutsideUntouched();
}

TEST_F(LocalFileProviderLinkTest, DeletesNeverFollowALinkOutOfTheRoot)
{
    refusalOf([&] { provider.deletePath("/out/victim.txt", token); });
    refusalOf([&] { provider.deletePath("/relative-out/victim.txt", token); });
    expectOutsideUntouched();

    // Deleting a link removes the link itself.
    provider.deletePath("/out/", token);
    // Here the link is the last component and is removed itself; above it was a parent on the way
    // to the victim, and the delete was refused.
    provider.deletePath("/victim-link.txt", token);
    // Plain exists() follows links and would describe the target. symlink_status looks at the
    // entry itself, so these checks prove that the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "out")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "victim-link.txt")));
    expectOutsideUntouched();

    // A folder holding a link to the outside is removed without entering it.
    fs::create_directory(root / "holder");
    fs::create_symlink(outside, root / "holder/escape");
    provider.deletePath("/holder", token);
    EXPECT_FALSE(fs::exists(root / "holder"));
    expectOutsideUntouched();
}

TEST_F(LocalFileProviderLinkTest, LinksThatStayInsideTheRootWorkAndReadsFollowLinks)
{
    provider.upload(bytesOf("via alias"), "/alias/new.txt", std::nullopt, token);
    // The file arrives in the real folder behind the alias, so the link was followed and not
    // replaced by a new folder.
    EXPECT_EQ(read("real/new.txt"), "via alias");
    provider.createDirectory("/alias/made/", token);
    EXPECT_TRUE(fs::is_directory(root / "real/made"));
    provider.deletePath("/alias/new.txt", token);
    EXPECT_FALSE(fs::exists(root / "real/new.txt"));

    // Reading is not confined: a linked folder lists and reads like any other.
    const auto items = provider.listDirectory("/", token);
    // Links to folders are listed as folders, with a trailing slash, and sorted among them; the
    // link to a file appears as a file.
    EXPECT_EQ(pathsOf(items),
              (std::vector<std::string>{"/alias/", "/out/", "/real/", "/relative-out/", "/victim-link.txt"}));
    // The item's path keeps the link's name and does not reveal the target, so it can be passed
    // straight to download.
    EXPECT_EQ(pathsOf(provider.listDirectory("/out/", token)), (std::vector<std::string>{"/out/victim.txt"}));
    EXPECT_EQ(provider.download("/out/victim.txt", token), bytesOf("untouched"));
}

TEST_F(LocalFileProviderTest, AStoppedOperationTouchesNothing)
{
    write("keep.txt", "old");
    // A stop request cannot be withdrawn, so the token stays stopped for all the calls that
    // follow.
    stop.request_stop();
    EXPECT_THROW(provider.listDirectory("/", token), OperationCancelled);
    EXPECT_THROW(provider.download("/keep.txt", token), OperationCancelled);
    EXPECT_THROW(provider.upload(bytesOf("new"), "/keep.txt", std::nullopt, token), OperationCancelled);
    // The parent folder is missing here, so the stop must be noticed before parents are created;
    // the final name list would show "made" otherwise.
    EXPECT_THROW(provider.upload(bytesOf("new"), "/made/new.txt", std::nullopt, token), OperationCancelled);
    EXPECT_THROW(provider.createDirectory("/dir/", token), OperationCancelled);
    EXPECT_THROW(provider.deletePath("/keep.txt", token), OperationCancelled);
    EXPECT_EQ(read("keep.txt"), "old");
    EXPECT_EQ(allNames(root), (std::vector<std::string>{"keep.txt"}));
}

TEST(LocalFileProviderFactory, UsesTheEndpointAsWrittenOrTheTemporaryFolder)
{
    const test::UntouchableKeychain keychain;
    DemoSandboxStore demoStore({});
    ConnectionBookmark bookmark = test::BookmarkBuilder(StorageProtocol::local);

    // An empty endpoint selects the temporary folder. Spaces and the trailing slash are kept,
    // because both can be part of a path as written. Path comparison is by text, so
    // "/Users/me/Docs/" and "/Users/me/Docs" would not be equal, and the folders need not exist.
    const std::pair<std::string, fs::path> cases[] = {
        {"", fs::temp_directory_path()},
        {"/Users/me/Docs/", "/Users/me/Docs/"},
        {" /Users/me/Docs ", " /Users/me/Docs "},
    };
    for (const auto& [endpoint, expected] : cases) {
        bookmark.endpoint = endpoint;
        const auto client = StorageEngine::makeClient(bookmark, keychain, demoStore);
        // The factory returns a general client, so the cast proves that the local protocol leads
        // to this provider and gives access to its root.
        const auto* local = dynamic_cast<const LocalFileProvider*>(client.get());
        ASSERT_NE(local, nullptr);
        EXPECT_EQ(local->rootURL(), expected) << endpoint;
    }
}

} // namespace
} // namespace quillmark
