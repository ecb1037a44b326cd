/*
 * Exercises uploads, downloads, listings, folder creation and deletion end to end, and compares
 * what the client reports with what lies on the server's disk. The fixture makes a randomly named
 * folder through a client based at the DAV root, and the tests then mostly work through clients
 * based at or below that folder. The client helpers build a fresh object on each call, so only
 * what the server stored carries over from one step to the next. Environment variables supply the
 * server's URL, the credentials and the disk root. Teardown removes the folder with whatever a
 * test left in it.
 */
#include "network/webdav_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "network/storage_engine.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/keychain_service.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/uuid.hpp"
#include "support/bookmark_builder.hpp"
#include "support/error_of.hpp"
#include "support/services.hpp"

// Against the real Apache mod_dav of tests/services. Each test works in a
// folder of its own below the DAV root, reached through an endpoint whose
// base path is that folder.

namespace quillmark {
namespace {

using test::errorOf;
using testing::HasSubstr;
using testing::StartsWith;

ByteBuffer bytes(std::string_view text)
{
    return ByteBuffer(text.begin(), text.end());
}

std::string text(const ByteBuffer& data)
{
    return std::string(data.begin(), data.end());
}

class WebDAVClientApacheTest : public testing::Test {
protected:
    // The service check comes before m_run is set, so an empty m_run means that no folder was
    // requested. GoogleTest calls TearDown even when SetUp skips or fails, and TearDown relies on
    // that empty value.
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("QM_WEBDAV_URL");
        m_run = "run-" + Uuid::generate().uuidString();
        rootClient().createDirectory("/" + m_run + "/", {});
    }

    void TearDown() override
    {
        if (!m_run.empty()) {
            rootClient().deletePath("/" + m_run + "/", {});
        }
    }

    // The suffix is appended to QM_WEBDAV_URL with no separator, so that variable has to end in a
    // slash for m_run to become a path segment of its own. The suffix is endpoint text and must
    // already be percent-encoded, unlike the paths handed to the client's methods.
    WebDAVClient makeClient(const std::string& endpointSuffix, const std::string& password) const
    {
        return WebDAVClient(test::BookmarkBuilder(StorageProtocol::webDAV)
                                .endpoint(test::environment("QM_WEBDAV_URL") + endpointSuffix)
                                .user(test::environment("QM_WEBDAV_USER")),
                            password);
    }
    WebDAVClient rootClient() const { return makeClient("", test::environment("QM_WEBDAV_PASSWORD")); }
    // Its base path is this test's folder.
    WebDAVClient client() const { return makeClient(m_run, test::environment("QM_WEBDAV_PASSWORD")); }

    // The argument must not start with a slash: std::filesystem drops the left side of its /
    // operator when the right side is absolute, which would lose both the root and the run folder.
    std::filesystem::path onDisk(const std::string& relativePath) const
    {
        return std::filesystem::path(test::environment("QM_WEBDAV_ROOT")) / m_run / relativePath;
    }

    // Sorted because the order of a listing is up to the server. An expected list has to be sorted
    // the same way before comparing.
    std::vector<std::string> names(const std::string& folder) const
    {
        std::vector<std::string> result;
        for (const auto& item : client().listDirectory(folder, {})) {
            result.push_back(item.name());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    std::string m_run;
};

TEST_F(WebDAVClientApacheTest, UploadsListsDownloadsAndOverwrites)
{
    // A fresh folder lists as empty, so its own entry is not reported as an item.
    EXPECT_TRUE(client().listDirectory("/", {}).empty());

    client().upload(bytes("first"), "/notes.txt", std::string("text/plain"), {});
    auto items = client().listDirectory("/", {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name(), "notes.txt");
    EXPECT_EQ(items[0].path(), "/notes.txt");
    EXPECT_FALSE(items[0].isDirectory());
    EXPECT_EQ(items[0].size(), 5);
    EXPECT_TRUE(items[0].modifiedAt().has_value());
    EXPECT_TRUE(items[0].etag().has_value());
    EXPECT_EQ(text(client().download(items[0].path(), {})), "first");

    // The second body replaces five bytes with 100000. Reading the file from disk checks the
    // stored bytes without relying on the client's own download.
    const std::string second(100000, 'z');
    client().upload(bytes(second), "/notes.txt", std::nullopt, {});
    EXPECT_EQ(text(client().download("/notes.txt", {})), second);
    std::ifstream file(onDisk("notes.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), second);
    EXPECT_EQ(client().listDirectory("/", {}).at(0).size(), 100000);
}

TEST_F(WebDAVClientApacheTest, NamesKeepTheirExactBytes)
{
    // The names break different shortcuts. A plus sign turns into a space under form decoding, the
    // literal a%20b becomes "a b" if it is sent without escaping its percent sign, and the last
    // space of "notes " is lost if names are trimmed.
    const std::vector<std::string> fileNames = {
        "with space.txt", "sp \xC3\xBC.txt",      "Q+1.txt", "100%.txt", "a%20b", "\xE6\x97\xA5\xE6\x9C\xAC.md",
        "notes ",         "semi;colon&amp=1.txt",
    };
    for (const auto& name : fileNames) {
        client().upload(bytes(name), "/" + name, std::nullopt, {});
    }
    auto expected = fileNames;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names("/"), expected);

    // Listed paths go straight back into download and delete, which works only if decoding the
    // listing and encoding the request undo each other. Each file holds its own name as content,
    // so a mix-up between two files would show. The listing is fetched once, so the deletions do
    // not disturb the loop.
    for (const auto& item : client().listDirectory("/", {})) {
        SCOPED_TRACE(item.name());
        EXPECT_EQ(item.path(), "/" + item.name());
        EXPECT_TRUE(std::filesystem::exists(onDisk(item.name())));
        EXPECT_EQ(text(client().download(item.path(), {})), item.name());
        client().deletePath(item.path(), {});
        EXPECT_FALSE(std::filesystem::exists(onDisk(item.name())));
    }
    EXPECT_TRUE(client().listDirectory("/", {}).empty());
}

TEST_F(WebDAVClientApacheTest, FoldersAreMadeListedAndDeletedWithTheirContent)
{
    // One path ends in a slash and the other does not; both have to create a folder.
    client().createDirectory("/New Folder/", {});
    client().createDirectory("/Other", {});
    const auto items = client().listDirectory("/", {});
    ASSERT_EQ(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_TRUE(item.isDirectory());
        EXPECT_EQ(item.size(), 0);
        EXPECT_EQ(item.path(), "/" + item.name() + "/");
    }

    client().upload(bytes("x"), "/New Folder/inner.txt", std::nullopt, {});
    // A listed folder path, and the same path without its "/", list the same folder.
    for (const std::string folder : {"/New Folder/", "/New Folder"}) {
        const auto inner = client().listDirectory(folder, {});
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].path(), "/New Folder/inner.txt");
    }

    // Creating a folder that already exists does not count as success: the server's 405 reaches
    // the caller.
    const auto existing = errorOf([&] { client().createDirectory("/Other/", {}); });
    EXPECT_EQ(existing.statusCode(), 405);
    EXPECT_EQ(existing.errorDescription(), "HTTP 405: 405 Method Not Allowed");

    // The folder still holds inner.txt, so a single delete call has to take the content along.
    client().deletePath("/New Folder/", {});
    client().deletePath("/Other/", {});
    EXPECT_FALSE(std::filesystem::exists(onDisk("New Folder")));
    EXPECT_TRUE(client().listDirectory("/", {}).empty());
}

TEST_F(WebDAVClientApacheTest, ListedPathsAreRelativeToAnyFormOfTheBasePath)
{
    // The folder name has a plain space here because client paths are raw text, while the endpoint
    // suffixes below spell the same space as %20.
    rootClient().createDirectory("/" + m_run + "/Base Dir/", {});
    rootClient().createDirectory("/" + m_run + "/Base Dir/Docs/", {});
    rootClient().upload(bytes("deep"), "/" + m_run + "/Base Dir/Docs/d.txt", std::nullopt, {});
    const auto password = test::environment("QM_WEBDAV_PASSWORD");
    for (const std::string suffix : {"/Base%20Dir", "/Base%20Dir///", "/Base Dir"}) {
        SCOPED_TRACE(suffix);
        // Building a client from a malformed endpoint does not throw. The error appears with the
        // first operation.
        const auto based = makeClient(m_run + suffix, password);
        if (suffix.find(' ') != std::string::npos) {
            // A raw space is no URL: the endpoint must be written encoded.
            EXPECT_EQ(errorOf([&] { based.listDirectory("/", {}); }).kind(), StorageClientError::Kind::invalidURL);
            continue;
        }
        const auto top = based.listDirectory("/", {});
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].path(), "/Docs/");
        // The path from the first listing is used unchanged for the next step down, as a caller
        // browsing folders would do.
        const auto inner = based.listDirectory(top[0].path(), {});
        ASSERT_EQ(inner.size(), 1u);
        EXPECT_EQ(inner[0].path(), "/Docs/d.txt");
        EXPECT_EQ(text(based.download(inner[0].path(), {})), "deep");
    }
}

TEST_F(WebDAVClientApacheTest, NoPathLeavesTheBaseFolder)
{
    // outside.txt lies beside inner, one level above the client's base, so a climb such as
    // "/../outside.txt" would reach a real file if it got through.
    rootClient().createDirectory("/" + m_run + "/inner/", {});
    rootClient().upload(bytes("kept"), "/" + m_run + "/outside.txt", std::nullopt, {});
    const auto inner = makeClient(m_run + "/inner", test::environment("QM_WEBDAV_PASSWORD"));

    const std::vector<std::function<void()>> operations = {
        [&] { inner.listDirectory("/../", {}); },
        [&] { inner.listDirectory("/a/../../", {}); },
        [&] { inner.download("/../outside.txt", {}); },
        [&] { inner.upload(bytes("overwritten"), "/../outside.txt", std::nullopt, {}); },
        [&] { inner.createDirectory("/../made/", {}); },
        [&] { inner.deletePath("/../outside.txt", {}); },
        [&] { inner.deletePath("/./", {}); },
        // The base folder itself, however written.
        [&] { inner.deletePath("/", {}); },
        [&] { inner.deletePath("", {}); },
        [&] { inner.deletePath("//", {}); },
    };
    // The kind is unsupportedOperation and not httpError, so the refusal is the client's own and
    // not a status code from the server.
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errorOf(operations[i]).kind(), StorageClientError::Kind::unsupportedOperation);
    }
    // An error alone does not prove that nothing happened, so the disk is checked too: the file
    // keeps its content, no folder was made and the base still exists.
    std::ifstream file(onDisk("outside.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "kept");
    EXPECT_FALSE(std::filesystem::exists(onDisk("made")));
    EXPECT_TRUE(std::filesystem::is_directory(onDisk("inner")));
    EXPECT_TRUE(inner.listDirectory("/", {}).empty());
}

TEST_F(WebDAVClientApacheTest, AFolderPathWithAnInnerDoubleSlashListsThatFolderOnce)
{
    client().createDirectory("/Docs/", {});
    client().createDirectory("/Docs/Sub/", {});
    client().upload(bytes("x"), "/Docs/Sub/x.txt", std::nullopt, {});
    // The doubled slash has to collapse when the folder's own entry is recognised as well.
    // Otherwise Sub would appear as its own child and the count would be 2.
    const auto items = client().listDirectory("/Docs//Sub/", {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path(), "/Docs/Sub/x.txt");
}

TEST_F(WebDAVClientApacheTest, AWrongPasswordGivesTheServersRefusal)
{
    // An empty password ends in the same 401 as a wrong one, not in an error of the client's own.
    for (const std::string password : {"wrong", ""}) {
        SCOPED_TRACE(password);
        const auto error = errorOf([&] { makeClient(m_run, password).listDirectory("/", {}); });
        EXPECT_EQ(error.kind(), StorageClientError::Kind::httpError);
        EXPECT_EQ(error.statusCode(), 401);
        EXPECT_EQ(error.errorDescription(), "HTTP 401: 401 Unauthorized"); // the page's title, not its markup
    }
}

TEST_F(WebDAVClientApacheTest, MissingItemsGiveTheServersNotFound)
{
    // Deleting something that is not there is an error as well, so a caller that wants to repeat
    // deletions has to accept the 404 itself.
    const std::vector<std::function<void()>> operations = {
        [&] { client().download("/missing.txt", {}); },
        [&] { client().deletePath("/missing.txt", {}); },
        [&] { client().listDirectory("/missing/", {}); },
    };
    for (const auto& operation : operations) {
        const auto error = errorOf(operation);
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.errorDescription(), "HTTP 404: 404 Not Found");
    }
    // A file inside a folder that does not exist cannot be made.
    const auto conflict = errorOf([&] { client().upload(bytes("x"), "/none/x.txt", std::nullopt, {}); });
    EXPECT_EQ(conflict.statusCode(), 409);
    EXPECT_EQ(conflict.errorDescription(), "HTTP 409: 409 Conflict");
}

TEST_F(WebDAVClientApacheTest, TheFactoryGivesTheClientTheStoredSecretReadAnew)
{
    // The stored secret needs a session bus in addition to the server that SetUp asks for.
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    // A random service name keeps this test's secrets apart from other entries and from test runs
    // in parallel.
    const KeychainService keychain("com.quillmark.tests." + Uuid::generate().uuidString());
    DemoSandboxStore demoStore({});
    const ConnectionBookmark bookmark = test::BookmarkBuilder(StorageProtocol::webDAV)
                                            .endpoint(test::environment("QM_WEBDAV_URL") + m_run)
                                            .user(test::environment("QM_WEBDAV_USER"));
    client().upload(bytes("x"), "/seen.txt", std::nullopt, {});

    // The secret is filed under the bookmark's id and has to be there before the factory runs.
    keychain.saveSecret(test::environment("QM_WEBDAV_PASSWORD"), bookmark.id);
    const auto withSecret = StorageEngine::makeClient(bookmark, keychain, demoStore);
    // The cast gives null for any other client type, and the ASSERT then ends the test before the
    // pointer is used.
    const auto* webDAV = dynamic_cast<const WebDAVClient*>(withSecret.get());
    ASSERT_NE(webDAV, nullptr);
    EXPECT_EQ(webDAV->bookmark(), bookmark);
    EXPECT_EQ(withSecret->listDirectory("/", {}).size(), 1u);

    // No stored secret is an empty password, not an error of the factory.
    keychain.deleteSecret(bookmark.id);
    // Made for the same bookmark after the deletion, so the 401 shows that the factory looked the
    // secret up again and did not reuse the earlier one.
    const auto withoutSecret = StorageEngine::makeClient(bookmark, keychain, demoStore);
    EXPECT_EQ(errorOf([&] { withoutSecret->listDirectory("/", {}); }).statusCode(), 401);
}

} // namespace
} // namespace quillmark
