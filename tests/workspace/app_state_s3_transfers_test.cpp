/*
 * Drives copies, local uploads, saves to a chosen file, folder creation, deletion, presigned links
 * and mass cancellation against a running S3 server. The fixture stores three bookmarks before it
 * builds the state, which puts the left pane on the server and the right pane on a local folder. A
 * test prepares data outside the state, refreshes the pane that has to list it, starts an
 * operation and follows its row in the transfer list. Results are read back through a second
 * client or from disk, so a row that merely claims success does not pass.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include <QTest>

#include <QCoroTask>

#include "network/http_transport.hpp"
#include "network/s3_client.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "support/error_of.hpp"
#include "support/qt/gated_workspace.hpp"
#include "support/qt/s3_server_bookmark.hpp"
#include "support/services.hpp"
#include "support/tiny_http_server.hpp"
#include "workspace/transfer_rules.hpp"

// Transfers and file operations through the real client factory, with the
// S3 server of tests/services and its secret in the Secret Service. Each test
// works in a folder of its own on the server and in a demo profile of its own.

namespace quillmark {
namespace {

using test::bytesOf;
using test::lists;
using test::textOf;

// Throws when the name is absent, so the test ends with a readable message and end() is never
// dereferenced. The result refers into the pane's own list, so a test that needs the item after
// that pane is listed again keeps a copy.
const StorageItem& itemNamed(const PaneState& pane, const std::string& name)
{
    const auto found = std::find_if(pane.items().begin(), pane.items().end(),
                                    [&](const StorageItem& item) { return item.name() == name; });
    if (found == pane.items().end()) {
        throw std::runtime_error(name + " is not listed");
    }
    return *found;
}

// Builds a new state for each test over a server folder, a disk folder and a demo profile that no
// other test shares. The members hold the parts a test may reach around the state: the keychain,
// the temporary folders and the direct client.
class AppStateS3 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The required services come before any secret is saved. TearDown also runs when SetUp
        // stops here; state is then still null, and resetting a null unique_ptr does nothing.
        QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
        QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        s3 = test::s3ServerBookmark("S3 server");
        disk = test::bookmarkOf("Disk", StorageProtocol::local).endpoint(diskRoot.path().string());
        demo = test::bookmarkOf("Demo", StorageProtocol::demoSandbox)
                   .sandboxProfileKey("transfers-" + Uuid::generate().uuidString());
        // The state is given only the bookmarks and the keychain, so the secret has to be filed
        // under the bookmark's id before a client for it can sign in.
        keychain.saveSecret(test::s3ServerKey, s3.id);

        Json array = Json::array();
        // The order matters: the panes start on the first two bookmarks, so the tests use the left
        // pane as the server and the right pane as the disk without selecting either. The demo
        // bookmark has to be selected by hand.
        for (const auto* bookmark : {&s3, &disk, &demo}) {
            array.push_back(bookmark->toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        // Has to follow the write of the bookmark list, because the state takes its bookmarks from
        // these settings when it is built.
        state = std::make_unique<AppState>(keychain, defaults.settings());
        state->leftPane().setCurrentPath(folder);
    }
    void TearDown() override
    {
        // The state goes first, so that nothing in it can still ask for the secret when that is
        // removed.
        state.reset();
        keychain.deleteSecret(s3.id);
    }

    // Copies one item and waits until the target pane shows it.
    void copy(const StorageItem& item, PaneSide from, PaneSide to, TransferDirection direction)
    {
        // A new row is put at the front of the transfer list before the call returns, so front()
        // read straight afterwards is the row of this copy. The other tests collect their row ids
        // in the same way.
        state->transferItem(item, from, to);
        const auto row = state->transfers().front();
        EXPECT_EQ(row.direction, direction) << item.name();
        // An ASSERT in a helper leaves only the helper; the calling test goes on with its own
        // checks. The row's error message is printed, so a failed copy explains itself.
        ASSERT_TRUE(test::waitForCopyShown(*state, row.id, to, item.name()))
            << test::rowOf(*state, row.id)->errorMessage.value_or("");
        // An empty file is expected to count as 1 byte: size 0 gives max(0, 1) = 1, while the
        // 307200-byte file below gives 307200.
        EXPECT_EQ(test::rowOf(*state, row.id)->transferredBytes, std::max<std::int64_t>(item.size(), 1));
    }

    // A service name made for each test keeps its secret apart from real ones and from those of a
    // parallel run.
    const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    test::TemporarySettings defaults;
    test::TemporaryFolder diskRoot;
    test::TemporaryFolder saveFolder;
    const std::string folder = "/qm-" + Uuid::generate().uuidString() + "/";
    ConnectionBookmark s3;
    ConnectionBookmark disk;
    ConnectionBookmark demo;
    std::unique_ptr<AppState> state;
    // Sets up and checks the server's side directly.
    std::unique_ptr<S3Client> server;

    // Makes the client on first use, since the bookmark it needs is filled in only by SetUp, after
    // the members are constructed. It shares nothing with the state's own clients, so what it
    // reads is independent evidence.
    const S3Client& direct()
    {
        if (!server) {
            server = std::make_unique<S3Client>(s3, test::s3ServerKey);
        }
        return *server;
    }
};

std::string binaryContent(std::size_t size)
{
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Gives 0, 131, 11 (262 - 251), 142 and so on. Because 251 is prime, the pattern takes
        // each value from 0 to 250 once before it repeats. It holds zero bytes and bytes above
        // 127, which text handling would damage, and its period does not line up with power-of-two
        // blocks, so a misplaced block shows.
        content[i] = static_cast<char>((i * 131) % 251);
    }
    return content;
}

TEST_F(AppStateS3, CopiesGoBetweenTheServerAndALocalFolderBothWays)
{
    const auto upContent = binaryContent(300 * 1024);
    diskRoot.write("up.bin", upContent);
    // The file was written behind the state's back, so the pane has to be listed again before
    // itemNamed can find it.
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    copy(itemNamed(state->rightPane(), "up.bin"), PaneSide::right, PaneSide::left, TransferDirection::upload);
    EXPECT_EQ(textOf(direct().download(folder + "up.bin", {})), upContent);

    direct().upload(bytesOf("from the server"), folder + "down.txt", "text/plain", {});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    copy(itemNamed(state->leftPane(), "down.txt"), PaneSide::left, PaneSide::right, TransferDirection::download);
    EXPECT_EQ(diskRoot.read("down.txt"), "from the server");
}

// A WebDAV server that lists a file under the display name
// "../../outside.txt" and another under " lead and trail ": the copies land
// in the store's folder under checked names that keep every character.
TEST_F(AppStateS3, CopiesFromAHostileWebDAVListingLandInsideTheTargetFolder)
{
    std::ifstream file(std::string(QM_FIXTURES_DIR) + "/webdav/hostile_names.xml", std::ios::binary);
    const std::string listing{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // Answers a PROPFIND with the same listing whatever its path, and any other request with the 7
    // bytes "payload". The lambda holds listing by reference, which works because listing is
    // declared first and so outlives the server.
    test::TinyHttpServer dav([&listing](const test::TinyHttpServer::Request& request, const std::atomic<bool>&) {
        const auto body = request.head.starts_with("PROPFIND") ? listing : std::string("payload");
        return std::string(request.head.starts_with("PROPFIND") ? "HTTP/1.1 207 Multi-Status" : "HTTP/1.1 200 OK") +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    });
    const ConnectionBookmark hostile =
        test::bookmarkOf("Hostile DAV", StorageProtocol::webDAV).endpoint(dav.url("/dav"));
    state->saveBookmark(hostile, std::nullopt);
    // Selecting the bookmark also lists it: the loop below finds its items in the right pane
    // without a refresh.
    QCoro::waitFor(state->selectBookmark(hostile.id, PaneSide::right));
    QCoro::waitFor(state->refreshPane(PaneSide::left));

    // The entry whose display name climbs out of the folder is listed as "escape.txt", the last
    // part of its path. The other name has to keep its outer spaces all the way to the object key.
    for (const std::string name : {"escape.txt", " lead and trail "}) {
        copy(itemNamed(state->rightPane(), name), PaneSide::right, PaneSide::left, TransferDirection::serverToServer);
        EXPECT_EQ(textOf(direct().download(folder + name, {})), "payload") << name;
    }
    std::vector<std::string> stored;
    for (const auto& item : direct().listDirectory(folder, {})) {
        stored.push_back(item.name());
    }
    // Compared without sorting, so the order of the listing counts too: a space sorts before the
    // letter "e".
    EXPECT_EQ(stored, (std::vector<std::string>{" lead and trail ", "escape.txt"}));

    // Whatever a client lists, a name that is no single path component starts no copy.
    const auto rows = state->transfers().size();
    // This item is built by hand to get past the name check of the listing. The refusal comes
    // before a row is added, so the count can be compared at once without waiting.
    state->transferItem(StorageItem(std::nullopt, "../../outside.txt", "/dav/escape.txt", false, false, 7, std::nullopt,
                                    std::nullopt, std::nullopt),
                        PaneSide::right, PaneSide::left);
    EXPECT_EQ(state->transfers().size(), rows);
}

TEST_F(AppStateS3, CopiesGoBetweenTheServerAndTheDemoSandboxBothWays)
{
    // Only changes the selection and lists nothing, so the demo file can be put in place before
    // the refresh.
    state->rightPane().setSelectedBookmarkID(demo.id);
    // The state's real client factory works on this shared store. The profile key made in SetUp is
    // what separates this test's files from others in it.
    DemoSandboxStore::shared().upload(*demo.sandboxProfileKey, "/demo.txt", bytesOf("from the demo"));
    QCoro::waitFor(state->refreshPane(PaneSide::right));
    copy(itemNamed(state->rightPane(), "demo.txt"), PaneSide::right, PaneSide::left, TransferDirection::serverToServer);
    EXPECT_EQ(textOf(direct().download(folder + "demo.txt", {})), "from the demo");

    direct().upload(bytesOf("to the demo"), folder + "s3.txt", std::nullopt, {});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    copy(itemNamed(state->leftPane(), "s3.txt"), PaneSide::left, PaneSide::right, TransferDirection::serverToServer);
    EXPECT_EQ(textOf(DemoSandboxStore::shared().download(*demo.sandboxProfileKey, "/s3.txt")), "to the demo");
}

TEST_F(AppStateS3, ALocalFileGoesUpAndAnObjectComesDownToASaveLocation)
{
    const auto file = saveFolder.write("notes.md", "# notes\n");
    state->uploadLocalFile(file, PaneSide::left);
    const auto upload = state->transfers().front().id;
    ASSERT_TRUE(test::waitForCopyShown(*state, upload, PaneSide::left, "notes.md"));
    EXPECT_EQ(textOf(direct().download(folder + "notes.md", {})), "# notes\n");

    // The destination already exists with other content, so the download has to replace it. The
    // list of names at the end would also show a temporary file left beside it.
    const auto saveTo = saveFolder.write("saved.md", "old");
    state->downloadItem(itemNamed(state->leftPane(), "notes.md"), PaneSide::left, saveTo);
    const auto download = state->transfers().front().id;
    // A save location is no pane, so there is no listing to wait for and the row's status is the
    // only signal.
    ASSERT_TRUE(test::waitForStatus(*state, download, TransferStatus::completed));
    EXPECT_EQ(saveFolder.read("saved.md"), "# notes\n");
    EXPECT_EQ(saveFolder.names(), (std::vector<std::string>{"notes.md", "saved.md"}));
}

TEST_F(AppStateS3, AServerRefusalShowsOnTheRowInTheClientsOwnWords)
{
    // No such object was ever uploaded; the size of 5 is invented and only has to pass the checks
    // made before the request.
    const StorageItem missing(std::nullopt, "missing.txt", folder + "missing.txt", false, false, 5, std::nullopt,
                              std::nullopt, std::nullopt);
    // The same download made directly supplies the expected text, so the test does not depend on
    // how a given server words its refusal.
    const std::string expected = test::errorOf([&] { direct().download(missing.path(), {}); }).what();
    state->transferItem(missing, PaneSide::left, PaneSide::right);
    const auto id = state->transfers().front().id;
    ASSERT_TRUE(test::waitForStatus(*state, id, TransferStatus::failed));
    EXPECT_EQ(test::rowOf(*state, id)->errorMessage, expected);
    EXPECT_FALSE(std::filesystem::exists(diskRoot.path() / "missing.txt"));
}

TEST_F(AppStateS3, AnObjectTooLargeForTheMemoryFailsAtOnceAndNothingIsWrittenEitherWay)
{
    // Leaves 100 bytes for a file once the margin is taken off, so the 300-byte content is refused
    // on each of the four routes below.
    state->setMemorySource([] { return TransferRules::memoryMargin + 100; });
    const auto large = binaryContent(300);
    direct().upload(bytesOf(large), folder + "big.bin", std::nullopt, {});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    const auto listed = itemNamed(state->leftPane(), "big.bin");
    // Listed when it was small: the size the server announces refuses it.
    const StorageItem stale(std::nullopt, "stale.bin", folder + "big.bin", false, false, 5, std::nullopt, std::nullopt,
                            std::nullopt);
    const auto saveTo = saveFolder.write("saved.bin", "old");
    const auto localFile = saveFolder.write("local.bin", large);

    std::vector<Uuid> rows;
    state->transferItem(listed, PaneSide::left, PaneSide::right);
    rows.push_back(state->transfers().front().id);
    state->transferItem(stale, PaneSide::left, PaneSide::right);
    rows.push_back(state->transfers().front().id);
    state->downloadItem(stale, PaneSide::left, saveTo);
    rows.push_back(state->transfers().front().id);
    state->uploadLocalFile(localFile, PaneSide::left);
    rows.push_back(state->transfers().front().id);
    for (const auto& id : rows) {
        ASSERT_TRUE(test::waitForStatus(*state, id, TransferStatus::failed));
        const auto row = *test::rowOf(*state, id);
        // Both stale rows must report 300 bytes and not the 5 they were listed with, which shows
        // that the size came from the server's answer.
        EXPECT_EQ(row.errorMessage, "\u201C" + row.fileName +
                                        "\u201D (300 bytes) is larger than the memory available for a transfer (100 "
                                        "bytes); Quillmark copies a file whole in memory.");
    }
    EXPECT_EQ(diskRoot.names(), std::vector<std::string>{});
    EXPECT_EQ(saveFolder.read("saved.bin"), "old");
    EXPECT_EQ(saveFolder.names(), (std::vector<std::string>{"local.bin", "saved.bin"}));
    EXPECT_EQ(test::errorOf([&] { direct().download(folder + "local.bin", {}); }).kind(),
              StorageClientError::Kind::httpError);

    // Within the bound the same object comes down whole.
    state->setMemorySource([] { return TransferRules::memoryMargin + 300; });
    copy(listed, PaneSide::left, PaneSide::right, TransferDirection::download);
    EXPECT_EQ(diskRoot.read("big.bin"), large);
}

TEST_F(AppStateS3, FoldersAreMadeAndItemsDeletedAndLinksWorkOnTheServer)
{
    // The outer spaces and the slash are dropped, so the folder is listed as "Reports". No refresh
    // follows here, nor after the deletion below: both operations list the pane again before they
    // finish.
    QCoro::waitFor(state->createFolder(" Reports/ ", PaneSide::left));
    EXPECT_EQ(state->leftPane().errorMessage(), std::nullopt);
    ASSERT_TRUE(lists(state->leftPane(), "Reports"));
    EXPECT_TRUE(itemNamed(state->leftPane(), "Reports").isDirectory());

    direct().upload(bytesOf("linked"), folder + "linked.txt", std::nullopt, {});
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    const auto linked = itemNamed(state->leftPane(), "linked.txt");
    const auto [link, failure] =
        QCoro::waitFor(test::settled(state->generatePresignedURL(linked, PaneSide::left, 600)));
    ASSERT_EQ(failure, "");
    // The request carries nothing but the link, so the signature inside the link is what grants
    // access.
    HttpRequest get;
    get.url = link;
    const auto response = HttpTransport::perform(get, {});
    EXPECT_EQ(response.statusCode, 200) << link;
    EXPECT_EQ(textOf(response.body), "linked");

    QCoro::waitFor(state->deleteItem(linked, PaneSide::left));
    EXPECT_EQ(state->leftPane().errorMessage(), std::nullopt);
    EXPECT_FALSE(lists(state->leftPane(), "linked.txt"));
    EXPECT_TRUE(lists(state->leftPane(), "Reports"));
}

// Cancels every other row of a storm of transfers once some have finished,
// waits for all of them to end, and checks what the destination holds
// against what the rows say.
void cancelStorm(AppState& state, const std::vector<Uuid>& rows)
{
    // Waits until a tenth of the rows are completed, 40 of 400, so that the cancellations meet
    // finished, running and queued rows alike. qWaitFor keeps the event loop running, which the
    // transfers need to advance.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::count_if(rows.begin(), rows.end(), [&](const Uuid& id) {
                       return test::rowOf(state, id)->status == TransferStatus::completed;
                   }) >= static_cast<long>(rows.size() / 10);
        },
        60000));
    // Takes rows 0, 2, 4 and so on whatever their status. A row that had already completed must
    // not turn into a cancelled one, since its file is there and the later check would report it.
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        state.cancelTransfer(rows[i]);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(rows.begin(), rows.end(), [&](const Uuid& id) {
                const auto status = test::rowOf(state, id)->status;
                return status == TransferStatus::queued || status == TransferStatus::running;
            });
        },
        120000));
}

// Every row reading Cancelled has nothing at its destination, and every
// file there belongs to a Completed row.
void expectDestinationMatchesRows(const AppState& state, const std::vector<Uuid>& rows,
                                  const std::set<std::string>& present)
{
    // Equality with this set works in both directions: it catches a file without a completed row
    // and a completed row without its file.
    std::set<std::string> completed;
    int cancelled = 0;
    for (const auto& id : rows) {
        const auto row = *test::rowOf(state, id);
        EXPECT_NE(row.status, TransferStatus::failed) << row.fileName << ": " << row.errorMessage.value_or("");
        if (row.status == TransferStatus::completed) {
            completed.insert(row.fileName);
        } else if (row.status == TransferStatus::cancelled) {
            ++cancelled;
            EXPECT_FALSE(present.contains(row.fileName)) << row.fileName << " arrived although its row was cancelled";
        }
    }
    EXPECT_EQ(present, completed);
    // Without a single cancelled row the checks above would prove nothing about cancelling.
    EXPECT_GT(cancelled, 0);
}

TEST_F(AppStateS3, AfterACancelStormCancelledRowsLeftNothingAndEveryFilePresentIsACompletedRow)
{
    constexpr int count = 400;
    for (int i = 0; i < count; ++i) {
        // Sizes run from 16 KiB at i % 16 = 0 to 256 KiB at i % 16 = 15, so the transfers end at
        // different moments.
        saveFolder.write("up-" + std::to_string(i) + ".bin", binaryContent(16 * 1024 + (i % 16) * 16 * 1024));
    }
    std::vector<Uuid> uploads;
    for (int i = 0; i < count; ++i) {
        state->uploadLocalFile(saveFolder.path() / ("up-" + std::to_string(i) + ".bin"), PaneSide::left);
        uploads.push_back(state->transfers().front().id);
    }
    cancelStorm(*state, uploads);
    std::set<std::string> onServer;
    for (const auto& item : direct().listDirectory(folder, {})) {
        onServer.insert(item.name());
    }
    expectDestinationMatchesRows(*state, uploads, onServer);

    // Copies from the server into a local folder: a cancelled one leaves no
    // file, not even a temporary one.
    QCoro::waitFor(state->refreshPane(PaneSide::left));
    std::vector<Uuid> copies;
    for (const auto& item : state->leftPane().items()) {
        state->transferItem(item, PaneSide::left, PaneSide::right);
        copies.push_back(state->transfers().front().id);
    }
    // Only even rows were cancelled, so about 200 of the 400 files should be here. The guard makes
    // sure the second storm is large enough to mean something.
    ASSERT_GT(copies.size(), 100u);
    cancelStorm(*state, copies);
    // Lists whatever the folder holds, so a leftover temporary file would appear as a name without
    // a completed row.
    const auto onDisk = diskRoot.names();
    expectDestinationMatchesRows(*state, copies, std::set<std::string>(onDisk.begin(), onDisk.end()));
}

} // namespace
} // namespace quillmark
