/*
 * Checks folder comparison, the sync runs made from it and batch copies, by looking at the
 * resulting files and at the exact order of client operations. The fixture hands the state a
 * factory that wraps each backend in a recording client, and these write to one shared log. A
 * typical test fills two folders, points the panes at them, computes a plan, empties the log and
 * then executes the plan. A plan is tied to the panes it was computed for, so a test must not move
 * them between the two calls unless it wants a refusal. The second fixture repeats the main cases
 * against an S3 server and WebDAV.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include <QCoroTask>

#include "network/s3_client.hpp"
#include "network/storage_engine.hpp"
#include "network/webdav_client.hpp"
#include "storage/demo_sandbox_client.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/storage_client_error.hpp"
#include "support/bookmark_builder.hpp"
#include "support/listing_helpers.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/qt/wait_for_result.hpp"
#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "workspace/transfer_rules.hpp"

namespace quillmark {
namespace {

using test::TemporaryFolder;

// These messages are compared whole. The comparison and the run word the missing connection
// differently, so the two must not be merged.
const std::string selectBothForComparison = "Select both Left (Source) and Right (Target) connections first.";
const std::string selectBothForSync = "Select both Left and Right connections first.";
const std::string stalePlan =
    "The panes no longer show the folders this comparison was made for. Compare them again before syncing.";
const std::string sftpMirror = "Mirror Delete cannot sync from an SFTP connection: its listing holds no real files, "
                               "so every file in the target would be deleted.";
const std::string cutSourceMirror =
    "Mirror Delete cannot sync this folder: the source folder holds more entries than one listing returns, so "
    "target files it did not list would be deleted.";
const std::string cutTargetMirror =
    "Mirror Delete cannot sync this folder: the target folder holds more entries than one listing returns, so "
    "its extra files cannot all be found.";

// Every client operation of every client, in the order they ran, as
// "<bookmark name> <operation> <path>".
class OperationLog {
public:
    // Locked because client operations need not run on the test's thread.
    void add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    // Hands over the lines and leaves the log empty. Tests call it once after their preparation to
    // drop those lines, then again to see just the operations under test.
    std::vector<std::string> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A real backend with its operations written to the log. Its complete
// listings can be made to report that they were cut, as a listing that
// reached a store's request cap does.
class RecordingClient final : public StorageClient {
public:
    // Keeps a reference to the log, so the log has to outlive the client. In the fixture the log
    // is declared before the state and is therefore destroyed after it.
    RecordingClient(std::string name, std::shared_ptr<const StorageClient> inner, OperationLog& log, bool cut)
        : m_name(std::move(name)), m_inner(std::move(inner)), m_log(log), m_cut(cut)
    {
    }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override
    {
        // The line is written before the call is passed on, so an operation that throws is in the
        // log too. The failure tests rely on this to find the failed upload as the last line.
        m_log.add(m_name + " list " + path);
        return m_inner->listDirectory(path, stop);
    }
    DirectoryListing listDirectoryWithCompleteness(const std::string& path, std::stop_token stop) const override
    {
        // Has a word of its own in the log, so a test can tell the checked listing of a comparison
        // from the plain listing of a pane refresh.
        m_log.add(m_name + " list-checked " + path);
        auto listing = m_inner->listDirectoryWithCompleteness(path, stop);
        // Can only turn a complete listing into a cut one; a listing the backend itself reports as
        // cut stays so. The items are left as they are.
        listing.isComplete = listing.isComplete && !m_cut;
        return listing;
    }
    ByteBuffer download(const std::string& path, std::stop_token stop) const override
    {
        m_log.add(m_name + " download " + path);
        return m_inner->download(path, stop);
    }
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override
    {
        m_log.add(m_name + " upload " + path);
        m_inner->upload(data, path, contentType, stop);
    }
    void createDirectory(const std::string& path, std::stop_token stop) const override
    {
        m_log.add(m_name + " mkdir " + path);
        m_inner->createDirectory(path, stop);
    }
    void deletePath(const std::string& path, std::stop_token stop) const override
    {
        m_log.add(m_name + " delete " + path);
        m_inner->deletePath(path, stop);
    }
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override
    {
        // Passed on without a log line, since making a link is no part of a sync or batch run.
        return m_inner->generatePresignedURL(path, expiresIn, stop);
    }

private:
    std::string m_name;
    std::shared_ptr<const StorageClient> m_inner;
    OperationLog& m_log;
    bool m_cut;
};

ConnectionBookmark makeBookmark(const std::string& name, StorageProtocol kind, const std::string& endpoint)
{
    // The fixed creation time lets a bookmark read back from the settings equal the fixture's own
    // copy, which the check of comparedFolders needs.
    return test::BookmarkBuilder(kind).name(name).endpoint(endpoint).createdAt(1000);
}

ConnectionBookmark demoBookmark(const std::string& name, const std::string& profile)
{
    auto bookmark = makeBookmark(name, StorageProtocol::demoSandbox, "https://demo.quillmark.invalid");
    // The two demo bookmarks share an endpoint, so the profile key alone decides whose files a
    // client sees.
    bookmark.sandboxProfileKey = profile;
    return bookmark;
}

std::string text(const ByteBuffer& data)
{
    return std::string(data.begin(), data.end());
}

// Runs the task to its end and returns the text of its exception. If nothing is thrown it records
// a failure and returns an empty string, so a comparison in the caller fails as well while the
// test goes on.
template <typename T> std::string failureTextOf(QCoro::Task<T> task)
{
    try {
        test::waitForResult(std::move(task));
    } catch (const std::exception& error) {
        return error.what();
    }
    ADD_FAILURE() << "the operation did not fail";
    return {};
}

std::vector<std::string> names(const std::vector<StorageItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.name());
    }
    // Sorted so that the expected names do not depend on the order in which a backend lists.
    std::sort(result.begin(), result.end());
    return result;
}

// A workspace over two local folders (the first two bookmarks, so the left
// and right panes start on them), two demo profiles and an SFTP host. Every
// client it makes is recorded.
class AppStateSync : public ::testing::Test {
protected:
    AppStateSync()
    {
        // The local folders have to stay in front, since the panes start on the first two
        // bookmarks. The list is stored before the state is built, because the state reads it
        // then.
        bookmarks = {left, right, demoA, demoB, sftp, s3};
        Json array = Json::array();
        for (const auto& bookmark : bookmarks) {
            array.push_back(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        // The factory captures the fixture, whose members it uses whenever a client is made. The
        // state is the last member and is destroyed first, so they are still there.
        state = std::make_unique<AppState>(keychain, defaults.settings(),
                                           [this](const ConnectionBookmark& bookmark, const KeychainService& keys) {
                                               return makeClient(bookmark, keys);
                                           });
    }

    std::shared_ptr<const StorageClient> makeClient(const ConnectionBookmark& bookmark, const KeychainService& keys)
    {
        // Counts each client made, which lets a test prove that a refusal came before any
        // connection was set up.
        ++clientsMade;
        std::shared_ptr<const StorageClient> inner;
        // Demo clients work on the fixture's own store, and the S3 and WebDAV clients get their
        // secrets directly, so no keychain entry is needed for them. Local and SFTP bookmarks go
        // through the application's own factory.
        if (bookmark.storageProtocol == StorageProtocol::demoSandbox) {
            inner = std::make_shared<DemoSandboxClient>(bookmark, demoStore);
        } else if (bookmark.storageProtocol == StorageProtocol::minIO) {
            inner = std::make_shared<S3Client>(bookmark, s3Secret);
        } else if (bookmark.storageProtocol == StorageProtocol::webDAV) {
            inner = std::make_shared<WebDAVClient>(bookmark, test::environment("QM_WEBDAV_PASSWORD"));
        } else {
            inner = StorageEngine::makeClient(bookmark, keys, demoStore);
        }
        // Whether listings are cut is fixed when the client is made. A later change of cutListings
        // reaches a comparison only because each comparison makes new clients.
        return std::make_shared<RecordingClient>(bookmark.name, inner, log, cutListings.contains(bookmark.name));
    }

    // Points a pane at a bookmark and folder without listing it.
    void show(PaneSide side, const ConnectionBookmark& bookmark, const std::string& path)
    {
        state->pane(side).setSelectedBookmarkID(bookmark.id);
        state->pane(side).setCurrentPath(path);
    }

    void putDemo(const std::string& profile, const std::string& path, const std::string& content)
    {
        // Writes straight to the store, so the preparation leaves no line in the log.
        demoStore.upload(profile, path, test::bytesOf(content));
    }

    // The comparison of the usual two folders: camera (source) and backup (target).
    void fillCameraAndBackup()
    {
        source.write("camera/new.txt", "new");
        source.write("camera/same.txt", "same");
        // 5 bytes here against 3 in the backup: the difference in size is what marks this file as
        // changed.
        source.write("camera/changed.txt", "12345");
        source.write("camera/sub/inner.txt", "below the compared level");
        target.write("backup/same.txt", "same");
        target.write("backup/changed.txt", "123");
        target.write("backup/extra.txt", "x");
        // One path ends in a slash and the other does not. Both spellings have to come back
        // unchanged in the log and in the plan.
        show(PaneSide::left, left, "/camera");
        show(PaneSide::right, right, "/backup/");
    }

    // The two folders must stay above the bookmarks, whose endpoints are read from them during
    // construction.
    TemporaryFolder source;
    TemporaryFolder target;
    const ConnectionBookmark left = makeBookmark("Left", StorageProtocol::local, source.path().string());
    const ConnectionBookmark right = makeBookmark("Right", StorageProtocol::local, target.path().string());
    const ConnectionBookmark demoA = demoBookmark("DemoA", "profile-a");
    const ConnectionBookmark demoB = demoBookmark("DemoB", "profile-b");
    const ConnectionBookmark sftp = makeBookmark("Host", StorageProtocol::sftp, "127.0.0.1");
    // The S3 server of tests/services, when it runs (path-style, fixed credentials).
    const ConnectionBookmark s3 = test::BookmarkBuilder(StorageProtocol::minIO)
                                      .name("S3")
                                      .endpoint(test::environment("QM_S3_ENDPOINT"))
                                      .bucket("test-bucket")
                                      .usePathStyle(true)
                                      .user("S3RVER")
                                      .createdAt(1000);
    const std::string s3Secret = "S3RVER";
    // Every test's objects live below a folder of its own.
    const std::string s3Folder = "/qm-sync-" + Uuid::generate().uuidString() + "/";
    std::vector<ConnectionBookmark> bookmarks;

    const KeychainService keychain{"com.quillmark.tests.unused"};
    test::TemporarySettings defaults;
    DemoSandboxStore demoStore{DemoSandboxStore::Buckets{}};
    OperationLog log;
    std::set<std::string> cutListings;
    int clientsMade = 0;
    std::unique_ptr<AppState> state;
};

TEST_F(AppStateSync, AComparisonListsBothFoldersWithNewClientsAndChangesNoPane)
{
    fillCameraAndBackup();
    test::waitForResult(state->refreshPane(PaneSide::left)); // caches a client that the comparison must not use
    const auto leftItems = state->leftPane().items();
    log.take();

    const auto summary = test::waitForResult(state->computeSyncDiff(true));
    // One client from the refresh and two from the comparison. If the comparison had reused the
    // cached client, the count would be 2.
    EXPECT_EQ(clientsMade, 3);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Left list-checked /camera", "Right list-checked /backup/"}));

    ASSERT_EQ(summary.entries.size(), 4u);
    // Entries come sorted by path, whatever their action, so they can be checked by position. The
    // folder sub has no entry, because only files directly in the compared folder count.
    const std::vector<std::pair<std::string, SyncAction>> planned = {
        {"changed.txt", SyncAction::updateTarget},
        {"extra.txt", SyncAction::deleteTargetOnly},
        {"new.txt", SyncAction::uploadNew},
        {"same.txt", SyncAction::identical},
    };
    for (std::size_t i = 0; i < planned.size(); ++i) {
        EXPECT_EQ(summary.entries[i].relativePath(), planned[i].first);
        EXPECT_EQ(summary.entries[i].action(), planned[i].second);
    }
    // The 5 bytes of changed.txt and the 3 of new.txt. Identical files and deletions add nothing.
    EXPECT_EQ(summary.totalTransferBytes, 8);
    EXPECT_EQ(summary.comparedFolders, (FolderSyncEngine::ComparedFolders{left, "/camera", right, "/backup/"}));

    EXPECT_EQ(state->leftPane().items(), leftItems);
    EXPECT_TRUE(state->rightPane().items().empty());
    EXPECT_FALSE(state->rightPane().isLoading());

    const auto plain = test::waitForResult(state->computeSyncDiff(false));
    EXPECT_EQ(plain.entries.size(), 3u); // no entry for the target-only file
    EXPECT_EQ(plain.deleteCount, 0);
}

TEST_F(AppStateSync, EitherPaneWithoutABookmarkStopsBeforeAnyClientIsMade)
{
    // An id that belongs to no bookmark, as a pane would hold after its bookmark was removed. It
    // must be treated like no selection at all, so each side is tried with both.
    const auto gone = Uuid::generate();
    for (const auto side : {PaneSide::left, PaneSide::right}) {
        for (const std::optional<Uuid>& missing : {std::optional<Uuid>{}, std::optional<Uuid>{gone}}) {
            show(PaneSide::left, left, "/");
            show(PaneSide::right, right, "/");
            // Computed while both panes are still valid, so that the refusal of the run below is
            // due to the missing bookmark and not to the plan.
            auto summary = test::waitForResult(state->computeSyncDiff(false));
            state->pane(side).setSelectedBookmarkID(missing);
            const int before = clientsMade;
            EXPECT_EQ(failureTextOf(state->computeSyncDiff(true)), selectBothForComparison);
            EXPECT_EQ(failureTextOf(state->executeSyncDiff(summary)), selectBothForSync);
            EXPECT_EQ(clientsMade, before);
        }
    }
}

TEST_F(AppStateSync, AMirrorPlanRunsInPathOrderAndRefreshesTheTarget)
{
    fillCameraAndBackup();
    const auto summary = test::waitForResult(state->computeSyncDiff(true));
    log.take();

    // Counts the update, the deletion and the upload; the identical file is not counted.
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 3);
    // Deletions are not kept for the end but run where their path falls, here between two copies.
    // Each file is downloaded and uploaded before the next is touched, and the last line is the
    // refresh of the target pane.
    EXPECT_EQ(log.take(), (std::vector<std::string>{
                              "Left download /camera/changed.txt",
                              "Right upload /backup/changed.txt",
                              "Right delete /backup/extra.txt",
                              "Left download /camera/new.txt",
                              "Right upload /backup/new.txt",
                              "Right list /backup/",
                          }));
    EXPECT_EQ(target.read("backup/changed.txt"), "12345");
    EXPECT_EQ(target.read("backup/new.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(target.path() / "backup/extra.txt"));
    EXPECT_FALSE(std::filesystem::exists(target.path() / "backup/sub"));
    EXPECT_EQ(names(state->rightPane().items()), (std::vector<std::string>{"changed.txt", "new.txt", "same.txt"}));

    // The same folders compared again agree everywhere.
    const auto after = test::waitForResult(state->computeSyncDiff(true));
    EXPECT_EQ(after.identicalCount, 3);
    EXPECT_EQ(after.entries.size(), 3u);
}

TEST_F(AppStateSync, APlanOfIdenticalFilesOnlyRefreshesTheTarget)
{
    source.write("same.txt", "same");
    target.write("same.txt", "same");
    const auto summary = test::waitForResult(state->computeSyncDiff(true));
    ASSERT_EQ(summary.identicalCount, 1);
    log.take();
    // Nothing is copied, yet the target is still listed, so the pane is up to date after a run
    // without work.
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 0);
    EXPECT_EQ(log.take(), std::vector<std::string>{"Right list /"});
    EXPECT_EQ(names(state->rightPane().items()), std::vector<std::string>{"same.txt"});
}

TEST_F(AppStateSync, UploadsGoBelowTheRightPanesFolder)
{
    source.write("a.txt", "a");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/a.txt"}, {"/backup", "/backup/a.txt"}, {"/backup/", "/backup/a.txt"}};
    for (const auto& [folder, upload] : cases) {
        // The copy made by the previous case has to go; otherwise a.txt would be identical and the
        // next plan would have nothing to upload.
        std::filesystem::remove_all(target.path() / "backup");
        std::filesystem::remove(target.path() / "a.txt");
        std::filesystem::create_directories(target.path() / "backup");
        show(PaneSide::right, right, folder);
        const auto summary = test::waitForResult(state->computeSyncDiff(false));
        log.take();
        EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 1);
        const auto lines = log.take();
        // The download, the upload and the refresh. The upload is therefore at index 1, and the
        // size is asserted first so that the index is valid.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "Right upload " + upload);
    }
}

TEST_F(AppStateSync, TheFirstFailureEndsTheRunAndKeepsTheEarlierWork)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        source.write(name, name);
    }
    // A folder where the third upload has to go: the rename onto it fails.
    std::filesystem::create_directories(target.path() / "c.txt");
    const auto summary = test::waitForResult(state->computeSyncDiff(false));
    // The folder named c.txt does not count as a counterpart of the file, so the plan still holds
    // five uploads and the conflict shows only during the run.
    ASSERT_EQ(summary.uploadNewCount, 5);
    log.take();

    EXPECT_FALSE(failureTextOf(state->executeSyncDiff(summary)).empty());
    EXPECT_EQ(target.read("a.txt"), "a.txt");
    EXPECT_EQ(target.read("b.txt"), "b.txt");
    EXPECT_FALSE(std::filesystem::exists(target.path() / "d.txt"));
    EXPECT_FALSE(std::filesystem::exists(target.path() / "e.txt"));
    const auto lines = log.take();
    // The files run in the order a, b, c, and the upload of c.txt is logged before it fails. The
    // files d.txt and e.txt are not even downloaded.
    EXPECT_EQ(lines.back(), "Right upload /c.txt"); // no later operation, no refresh
    EXPECT_TRUE(state->rightPane().items().empty());
}

TEST_F(AppStateSync, APlanRunsOnlyWhereItWasComputed)
{
    struct Move {
        const char* what;
        std::function<void()> apply;
    };
    // Keeps the id of the right bookmark but points it at another folder, so a check of ids alone
    // would let the plan through.
    auto moved = right;
    moved.endpoint = source.path().string();
    const std::vector<Move> moves = {
        {"right pane in another folder", [&] { show(PaneSide::right, right, "/"); }},
        {"right pane at the same folder spelled differently", [&] { show(PaneSide::right, right, "/backup"); }},
        {"left pane in another folder", [&] { show(PaneSide::left, left, "/camera/sub/"); }},
        {"right pane on another bookmark", [&] { show(PaneSide::right, demoB, "/backup/"); }},
        {"panes swapped",
         [&] {
             show(PaneSide::left, right, "/backup/");
             show(PaneSide::right, left, "/camera");
         }},
        {"target bookmark edited", [&] { state->saveBookmark(moved, std::nullopt); }},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        fillCameraAndBackup();
        // Puts back the bookmark that a move may have edited; together with the reset of the panes
        // this starts each round from the same place.
        state->saveBookmark(right, std::nullopt);
        const auto summary = test::waitForResult(state->computeSyncDiff(true));
        move.apply();
        log.take();
        const int before = clientsMade;
        EXPECT_EQ(failureTextOf(state->executeSyncDiff(summary)), stalePlan);
        EXPECT_EQ(clientsMade, before);
        EXPECT_TRUE(log.take().empty());
    }
    // Both files still have their first state after six refused plans that would have deleted one
    // and overwritten the other.
    EXPECT_TRUE(std::filesystem::exists(target.path() / "backup/extra.txt"));
    EXPECT_EQ(target.read("backup/changed.txt"), "123");

    // A plan of unknown origin is refused too.
    state->saveBookmark(right, std::nullopt);
    fillCameraAndBackup();
    auto summary = test::waitForResult(state->computeSyncDiff(true));
    // A plan that does not say which folders it was made for cannot be matched to the panes, even
    // when they have not moved.
    summary.comparedFolders.reset();
    EXPECT_EQ(failureTextOf(state->executeSyncDiff(summary)), stalePlan);
}

TEST_F(AppStateSync, MirrorModeRefusesListingsThatCannotShowEveryFile)
{
    source.write("a.txt", "a");
    target.write("old.txt", "o");

    show(PaneSide::left, sftp, "/");
    EXPECT_EQ(failureTextOf(state->computeSyncDiff(true)), sftpMirror);
    // The refusal rests on the protocol alone, before a client is made, so no SSH server is needed
    // here.
    EXPECT_EQ(clientsMade, 0);
    show(PaneSide::left, left, "/");

    cutListings = {"Left"};
    EXPECT_EQ(failureTextOf(state->computeSyncDiff(true)), cutSourceMirror);
    // The source is checked before the target is listed, so a cut source costs a single listing.
    EXPECT_EQ(log.take(), std::vector<std::string>{"Left list-checked /"}); // the target was never listed

    cutListings = {"Right"};
    EXPECT_EQ(failureTextOf(state->computeSyncDiff(true)), cutTargetMirror);

    // Without mirror mode a cut listing plans what it saw: nothing is deleted.
    cutListings = {"Left", "Right"};
    const auto summary = test::waitForResult(state->computeSyncDiff(false));
    // The target-only file old.txt gets no entry, so a run of this plan could not delete it.
    ASSERT_EQ(summary.entries.size(), 1u);
    EXPECT_EQ(summary.entries[0].action(), SyncAction::uploadNew);
}

TEST_F(AppStateSync, SyncBetweenDemoProfiles)
{
    putDemo("profile-a", "/photos/a.jpg", "aaaa");
    putDemo("profile-a", "/photos/b.jpg", "bbbb");
    // As long as the "bbbb" in the source, so the size cannot show the change and the entity tags
    // have to.
    putDemo("profile-b", "/b.jpg", "old!");
    putDemo("profile-b", "/z.jpg", "zzz");
    show(PaneSide::left, demoA, "/photos/");
    show(PaneSide::right, demoB, "/");

    const auto summary = test::waitForResult(state->computeSyncDiff(true));
    ASSERT_EQ(summary.entries.size(), 3u);
    // The target's tag stands before the arrow and the source's after it. Each is shortened to 12
    // characters, starting after the first one of the tag. Index 1 is b.jpg, as the entries are in
    // path order.
    EXPECT_EQ(summary.entries[1].reason(),
              "ETag mismatch (" + DemoSandboxStore::entityTagOf(test::bytesOf("old!")).substr(1, 12) + " \u2192 " +
                  DemoSandboxStore::entityTagOf(test::bytesOf("bbbb")).substr(1, 12) + ")");
    // One upload, one update and one deletion: a.jpg, b.jpg and z.jpg.
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 3);
    EXPECT_EQ(text(demoStore.download("profile-b", "/a.jpg")), "aaaa");
    EXPECT_EQ(text(demoStore.download("profile-b", "/b.jpg")), "bbbb");
    EXPECT_THROW(demoStore.download("profile-b", "/z.jpg"), StorageClientError);
    EXPECT_EQ(names(state->rightPane().items()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(test::waitForResult(state->computeSyncDiff(true)).identicalCount, 2);
}

// Asks for the deletion of extra files in the target on purpose: the tests built on it show that a
// batch run leaves them alone even then.
BatchTransferPreset presetFrom(const ConnectionBookmark& source, const std::string& sourcePath,
                               std::vector<Uuid> targets, const std::string& targetPath)
{
    return BatchTransferPreset{
        .id = Uuid::generate(),
        .name = "Fan out",
        .sourceBookmarkID = source.id,
        .sourcePath = sourcePath,
        .targetBookmarkIDs = std::move(targets),
        .targetPath = targetPath,
        .deleteExtraInTarget = true,
    };
}

TEST_F(AppStateSync, ABatchRunCopiesEveryFileToEachTargetInTurnAndNeverDeletes)
{
    source.write("drop/1.txt", "one");
    source.write("drop/2.txt", "two");
    source.write("drop/3.txt", "three");
    source.write("drop/sub/deep.txt", "not copied");
    target.write("inbox/keep.txt", "stays");
    // The second target belongs to no bookmark. It is passed over without an error, and the
    // targets after it still get their files.
    const auto preset = presetFrom(left, "/drop", {right.id, Uuid::generate(), demoB.id}, "/inbox");

    // Three files to two known targets make 6 copies; the unknown target adds none.
    EXPECT_EQ(test::waitForResult(state->executeBatchPreset(preset)), 6);
    auto lines = log.take();
    // Listing order is the backend's own; the files are copied in it.
    std::vector<std::string> files;
    for (std::size_t i = 1; i < 7; i += 2) {
        files.push_back(lines[i].substr(lines[i].rfind('/') + 1));
    }
    std::vector<std::string> expected = {"Left list /drop"};
    for (const char* targetName : {"Right", "DemoB"}) {
        for (const auto& file : files) {
            // The source is listed once, but each file is downloaded again for each target.
            expected.push_back("Left download /drop/" + file);
            expected.push_back(std::string(targetName) + " upload /inbox/" + file);
        }
    }
    // After the copies both panes are listed at the folders they show, which here are the roots
    // and not the folders of the preset.
    expected.push_back("Left list /");
    expected.push_back("Right list /");
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(target.read("inbox/2.txt"), "two");
    EXPECT_EQ(target.read("inbox/keep.txt"), "stays");
    EXPECT_FALSE(std::filesystem::exists(target.path() / "inbox/sub"));
    EXPECT_EQ(text(demoStore.download("profile-b", "/inbox/3.txt")), "three");
}

TEST_F(AppStateSync, ABatchRunOverOnlyFoldersCopiesNothingAndRefreshesBothPanes)
{
    source.write("drop/sub/deep.txt", "not copied");
    // The folder sub is not entered and not counted as a file. The source path keeps its final
    // slash in the log.
    EXPECT_EQ(test::waitForResult(state->executeBatchPreset(presetFrom(left, "/drop/", {right.id}, "/"))), 0);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"Left list /drop/", "Left list /", "Right list /"}));
    EXPECT_EQ(names(state->leftPane().items()), std::vector<std::string>{"drop"});
}

TEST_F(AppStateSync, ABatchRunStopsAtItsFirstFailure)
{
    auto preset = presetFrom(demoA, "/", {right.id, demoB.id}, "/");
    putDemo("profile-a", "/a.txt", "a");
    putDemo("profile-a", "/b.txt", "b");
    std::filesystem::create_directories(target.path() / "b.txt"); // the second copy cannot land
    EXPECT_FALSE(failureTextOf(state->executeBatchPreset(preset)).empty());
    EXPECT_EQ(target.read("a.txt"), "a");
    // The last line is the failed upload, so no pane was refreshed after it. The copy of a.txt
    // made before it stays in place.
    EXPECT_EQ(log.take().back(), "Right upload /b.txt");
    // Targets are served one after the other, so a failure on the first leaves the second
    // untouched.
    EXPECT_TRUE(demoStore.list("profile-b", "/").empty());

    preset.sourceBookmarkID = Uuid::generate();
    const int before = clientsMade;
    // An unknown source ends the run with an error, while an unknown target is merely passed over.
    EXPECT_EQ(failureTextOf(state->executeBatchPreset(preset)), "Source bookmark not found.");
    EXPECT_EQ(clientsMade, before);
}

// Sync and batch runs copy whole files through memory too: one that would
// not fit is refused before it is read, and nothing of it lands.
TEST_F(AppStateSync, AFileLargerThanTheMemoryBoundStopsASyncAndABatchRun)
{
    source.write("small.txt", "ok");
    source.write("large.bin", std::string(300, 'x'));
    // Leaves 100 bytes for a file: the 2 bytes of small.txt pass and the 300 of large.bin do not.
    state->setMemorySource([] { return TransferRules::memoryMargin + 100; });
    const auto summary = test::waitForResult(state->computeSyncDiff(false));
    // The comparison plans both files, since the bound is applied only when a file is about to be
    // copied.
    ASSERT_EQ(summary.uploadNewCount, 2);
    const auto refusal = failureTextOf(state->executeSyncDiff(summary));
    EXPECT_NE(refusal.find("“large.bin” (300 bytes) is larger than the memory available"), std::string::npos)
        << refusal;
    EXPECT_FALSE(std::filesystem::exists(target.path() / "large.bin"));
    for (const auto& line : log.take()) {
        EXPECT_EQ(line.find("download /large.bin"), std::string::npos) << "read before the check: " << line;
    }

    const auto preset = presetFrom(left, "/", {demoB.id}, "/");
    EXPECT_NE(failureTextOf(state->executeBatchPreset(preset)).find("“large.bin”"), std::string::npos);
    // Whether small.txt arrived depends on the order in which the source lists its files, so only
    // the absence of large.bin is checked.
    for (const auto& item : demoStore.list("profile-b", "/")) {
        EXPECT_NE(item.name(), "large.bin");
    }
}

} // namespace
} // namespace quillmark

namespace quillmark {
namespace {

// Reuses the workspace of the base fixture with its S3 bookmark. The base constructor has already
// built the state when SetUp asks for the service; that needs no server, because clients are made
// only on demand.
class AppStateSyncS3 : public AppStateSync {
protected:
    void SetUp() override { QM_REQUIRE_SERVICE("QM_S3_ENDPOINT"); }

    // Returns a new client that is not wrapped for recording, so preparation and checks through it
    // stay out of the log.
    S3Client server() const { return S3Client(s3, s3Secret); }
    void putS3(const std::string& path, const std::string& content) const
    {
        // Paths are relative to the test's own folder and must not start with a slash, as s3Folder
        // already ends with one.
        server().upload(test::bytesOf(content), s3Folder + path, std::nullopt, {});
    }
    std::vector<std::string> s3Names(const std::string& folder) const
    {
        return names(server().listDirectory(s3Folder + folder, {}));
    }
};

TEST_F(AppStateSyncS3, MirrorALocalFolderIntoTheStore)
{
    source.write("photos/a.jpg", "aaa");
    source.write("photos/b.jpg", "bbbb");
    // Has the same 4 bytes in length as the local b.jpg. With no tag on the local side the plan
    // calls the two identical, so this content stays in the store.
    putS3("b.jpg", "old!");
    putS3("extra.jpg", "x");
    show(PaneSide::left, left, "/photos/");
    show(PaneSide::right, s3, s3Folder);

    const auto summary = test::waitForResult(state->computeSyncDiff(true));
    EXPECT_EQ(summary.uploadNewCount, 1);
    EXPECT_EQ(summary.identicalCount, 1); // same size, and local files have no tag
    EXPECT_EQ(summary.deleteCount, 1);
    // The upload of a.jpg and the deletion of extra.jpg.
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 2);
    EXPECT_EQ(s3Names(""), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(text(server().download(s3Folder + "a.jpg", {})), "aaa");
    EXPECT_EQ(names(state->rightPane().items()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(AppStateSyncS3, BetweenTwoStoreFoldersTheEntityTagsDecide)
{
    putS3("src/a.txt", "hello");
    putS3("src/b.txt", "world");
    // Both versions are 5 bytes long, so only the tags can tell them apart.
    putS3("dst/b.txt", "WORLD");
    // The source path has no final slash and the target path has one; the file paths have to be
    // joined correctly from either form.
    show(PaneSide::left, s3, s3Folder + "src");
    show(PaneSide::right, s3, s3Folder + "dst/");

    const auto summary = test::waitForResult(state->computeSyncDiff(false));
    ASSERT_EQ(summary.entries.size(), 2u);
    EXPECT_EQ(summary.entries[0].action(), SyncAction::uploadNew);
    EXPECT_EQ(summary.entries[1].action(), SyncAction::updateTarget);
    // MD5 of "WORLD", then of "world".
    EXPECT_EQ(summary.entries[1].reason(),
              "ETag mismatch (5289492cf082446ca4a6eec9f72f1ec3 \u2192 7d793037a0760186574b0282f2f435e7)");
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(summary)), 2);
    EXPECT_EQ(text(server().download(s3Folder + "dst/b.txt", {})), "world");

    const auto after = test::waitForResult(state->computeSyncDiff(true));
    // The copied objects have the same bytes and so the same tags as their sources, which is why
    // the second comparison finds no difference.
    EXPECT_EQ(after.identicalCount, 2);
    EXPECT_EQ(after.entries.size(), 2u);
}

// The tags of two kinds of server never match, even for the same bytes: a
// folder synced from the store to Apache WebDAV is up to date afterwards, and
// only a change of size shows.
TEST_F(AppStateSyncS3, FromTheStoreToWebDAVTheSizesDecide)
{
    // The fixture asks only for the S3 server; this test needs a WebDAV server besides.
    QM_REQUIRE_SERVICE("QM_WEBDAV_URL");
    auto dav = makeBookmark("DAV", StorageProtocol::webDAV, test::environment("QM_WEBDAV_URL"));
    dav.accessKeyOrUsername = test::environment("QM_WEBDAV_USER");
    // This bookmark is not in the list the fixture stored, so it has to be saved before a pane can
    // show it.
    state->saveBookmark(dav, std::nullopt);
    const WebDAVClient davClient(dav, test::environment("QM_WEBDAV_PASSWORD"));
    const auto davFolder = "/qm-sync-" + Uuid::generate().uuidString() + "/";
    // The folder has to exist before the first comparison lists it.
    davClient.createDirectory(davFolder, {});

    putS3("src/a.txt", "hello");
    putS3("src/b.txt", "world");
    show(PaneSide::left, s3, s3Folder + "src/");
    show(PaneSide::right, dav, davFolder);
    const auto first = test::waitForResult(state->computeSyncDiff(false));
    EXPECT_EQ(first.uploadNewCount, 2);
    EXPECT_EQ(test::waitForResult(state->executeSyncDiff(first)), 2);

    // The store and WebDAV give the same bytes different tags. If those were compared, the two
    // files just copied would be planned as updates again and updateCount would be 2.
    const auto after = test::waitForResult(state->computeSyncDiff(false));
    EXPECT_EQ(after.identicalCount, 2);
    EXPECT_EQ(after.updateCount, 0);
    for (const auto& entry : after.entries) {
        EXPECT_EQ(entry.reason(), "Up to date") << entry.relativePath();
    }

    // Grows the file from 5 to 6 bytes, the kind of change that can be seen between these two
    // servers.
    putS3("src/b.txt", "world!");
    const auto changed = test::waitForResult(state->computeSyncDiff(false));
    ASSERT_EQ(changed.updateCount, 1);
    // rfind with position 0 can match only at the start, so a result of 0 means that the reason
    // begins with these words.
    EXPECT_EQ(changed.entries[1].reason().rfind("Size changed", 0), 0u) << changed.entries[1].reason();
    davClient.deletePath(davFolder, {});
}

TEST_F(AppStateSyncS3, ABatchRunFansOutOfTheStore)
{
    putS3("drop/1.txt", "one");
    putS3("drop/2.txt", "two");
    // Puts a folder beside the two objects, which must be neither copied nor counted.
    server().createDirectory(s3Folder + "drop/nested/", {});
    const auto preset = BatchTransferPreset{
        .id = Uuid::generate(),
        .name = "Store to disk and demo",
        .sourceBookmarkID = s3.id,
        .sourcePath = s3Folder + "drop/",
        .targetBookmarkIDs = {right.id, demoB.id},
        .targetPath = "/copies/",
        .deleteExtraInTarget = false,
    };
    // Two files to two targets. The folder copies exists at neither target beforehand, so the
    // uploads have to create it on the disk.
    EXPECT_EQ(test::waitForResult(state->executeBatchPreset(preset)), 4);
    EXPECT_EQ(target.read("copies/1.txt"), "one");
    EXPECT_EQ(target.read("copies/2.txt"), "two");
    EXPECT_EQ(text(demoStore.download("profile-b", "/copies/2.txt")), "two");
    EXPECT_FALSE(std::filesystem::exists(target.path() / "copies/nested"));
}

} // namespace
} // namespace quillmark
