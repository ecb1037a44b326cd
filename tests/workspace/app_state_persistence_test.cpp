/*
 * Checks what AppState reads from the settings at start-up, what it writes back and when. Tests
 * put raw bytes under its keys, build a state over them, and compare the lists in memory with the
 * stored JSON. Starting only reads: missing or unreadable lists fall back to the demo bookmarks
 * and a default preset, and records that decode survive beside broken ones. The first change
 * writes the whole list, after copying the old bytes to a backup key if part of them could not be
 * read. Secrets go to the keychain and not into these lists.
 */
#include "workspace/app_state.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "storage/demo_sandbox_data.hpp"
#include "support/bookmark_builder.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"

namespace quillmark {
namespace {

// The date has a fraction that binary floating point holds exactly, so tests can compare it for
// equality after a trip through JSON and see that parts of a second are kept.
ConnectionBookmark webDAVBookmark(const std::string& name)
{
    return test::BookmarkBuilder(StorageProtocol::webDAV)
        .name(name)
        .endpoint("https://dav.example.com/" + name)
        .createdAt(123.25);
}

// Writes the list in the form AppState stores. It must run before the state is built, because the
// list is read in the constructor.
void storeBookmarks(QSettings& settings, const std::vector<ConnectionBookmark>& bookmarks)
{
    Json array = Json::array();
    for (const auto& bookmark : bookmarks) {
        array.push_back(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate));
    }
    settings.setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
}

// Reads the settings afresh, so it shows what was written and not what a state holds in memory.
Json storedJson(QSettings& settings, const char* key)
{
    return Json::parse(settings.value(key).toByteArray().toStdString());
}

// A keychain whose saves always fail, as a locked keyring's do.
class RefusingKeychain : public KeychainService {
public:
    RefusingKeychain() : KeychainService("com.quillmark.tests.refusing") {}
    // Throws before anything is stored. Saving is the one operation replaced; the rest behave as
    // in the base class.
    void saveSecret(const std::string&, const Uuid&) const override { throw KeychainError::osStatus(-25308); }
};

class AppStateStartUp : public ::testing::Test {
protected:
    // Calling it again over the same settings plays the part of a restart. The caller owns the
    // state, which must not outlive the fixture's keychain and settings.
    std::unique_ptr<AppState> start() { return std::make_unique<AppState>(keychain, defaults.settings()); }

    const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    test::TemporarySettings defaults;
};

TEST_F(AppStateStartUp, NothingStoredGivesTheDemoBookmarksAndTheDefaultPresetWithoutWriting)
{
    const auto state = start();
    const auto& demo = DemoSandboxData::defaultBookmarks();
    // Stops the test here if the count is wrong, because the checks below index the list up to
    // demo[2].
    ASSERT_EQ(demo.size(), 3u);
    EXPECT_EQ(state->bookmarks(), demo);
    ASSERT_EQ(state->batchPresets().size(), 1u);
    const auto& preset = state->batchPresets()[0];
    EXPECT_EQ(preset.name, "Edge R2 \u2192 S3 Prod & WebDAV Staging");
    EXPECT_EQ(preset.sourceBookmarkID, demo[0].id);
    EXPECT_EQ(preset.sourcePath, "/");
    // The preset copies from the first demo bookmark to the other two, so it needs three bookmarks
    // to exist.
    EXPECT_EQ(preset.targetBookmarkIDs, (std::vector<Uuid>{demo[1].id, demo[2].id}));
    EXPECT_EQ(preset.targetPath, "/");
    EXPECT_FALSE(preset.deleteExtraInTarget);
    EXPECT_EQ(state->leftPane().selectedBookmarkID(), demo[0].id);
    EXPECT_EQ(state->rightPane().selectedBookmarkID(), demo[1].id);
    EXPECT_EQ(state->leftPane().currentPath(), "/");
    EXPECT_EQ(state->rightPane().currentPath(), "/");
    // No key at all, so merely opening the program leaves the settings as they were.
    EXPECT_TRUE(defaults.settings().allKeys().isEmpty());

    // The default preset is made anew at every start.
    EXPECT_NE(start()->batchPresets()[0].id, preset.id);
}

TEST_F(AppStateStartUp, StoredListsDecideTheFallbacks)
{
    const auto a = webDAVBookmark("a");
    const auto b = webDAVBookmark("b");
    storeBookmarks(defaults.settings(), {a, b});
    auto state = start();
    EXPECT_EQ(state->bookmarks(), (std::vector<ConnectionBookmark>{a, b}));
    EXPECT_TRUE(state->batchPresets().empty()); // two bookmarks: no default preset

    storeBookmarks(defaults.settings(), {a});
    state = start();
    // With a single bookmark there is no second one for the right pane, so both panes open the
    // same.
    EXPECT_EQ(state->leftPane().selectedBookmarkID(), a.id);
    EXPECT_EQ(state->rightPane().selectedBookmarkID(), a.id);
}

TEST_F(AppStateStartUp, UnreadableListsFallBackAndStayStoredUntilTheNextWrite)
{
    auto outOfRange = webDAVBookmark("far").toJson(JsonDateEncoding::secondsSinceReferenceDate);
    // About 22,340 years after the reference date, far beyond what a four-digit year can express.
    // The number itself is valid JSON, so the record has to be refused for its value.
    outOfRange["createdAt"] = 705000000125.0;
    // Each entry gives the reader no usable record, in a different way: an empty array, text that
    // is not JSON, an object in place of the array, a record without its fields, and so on. The
    // empty array belongs here too, so a stored list without bookmarks brings the demo ones back.
    const std::vector<QByteArray> unreadable = {
        "[]",
        "not json",
        "{\"id\": 1}",
        "[{\"name\":1}]",
        // A date the archive's ISO 8601 form cannot write.
        QByteArray::fromStdString("[" + outOfRange.dump() + "]"),
        // Nesting far deeper than any record.
        QByteArray(100'000, '[') + QByteArray(100'000, ']'),
        "[" + QByteArray(100'000, '{') + "]",
    };
    for (const auto& bytes : unreadable) {
        defaults.settings().setValue(AppState::bookmarksKey, bytes);
        // The same bytes go under both keys, so both readers meet every kind of damage.
        defaults.settings().setValue(AppState::batchPresetsKey, bytes);
        const auto state = start();
        // Cut to 80 bytes because the nested entries are 100,000 bytes and more, which would flood
        // a failure message.
        EXPECT_EQ(state->bookmarks(), DemoSandboxData::defaultBookmarks()) << bytes.left(80).toStdString();
        EXPECT_EQ(state->batchPresets().size(), 1u) << bytes.left(80).toStdString();
        // Falling back must not write, so the bytes are still there for the backup that the next
        // write makes.
        EXPECT_EQ(defaults.settings().value(AppState::bookmarksKey).toByteArray(), bytes);
    }
    // A value that is not a byte buffer reads as nothing stored.
    defaults.settings().setValue(AppState::bookmarksKey, 42);
    EXPECT_EQ(start()->bookmarks(), DemoSandboxData::defaultBookmarks());
}

// One record that does not decode no longer costs the others: they are read,
// and the stored bytes are kept under the backup key before the first write
// replaces them, so nothing the user had is lost by adding a bookmark.
TEST_F(AppStateStartUp, RecordsThatDecodeAreKeptAndTheStoredBytesBackedUpBeforeTheFirstWrite)
{
    const auto a = webDAVBookmark("a");
    const auto b = webDAVBookmark("b");
    auto outOfRange = webDAVBookmark("far").toJson(JsonDateEncoding::secondsSinceReferenceDate);
    outOfRange["createdAt"] = 705000000125.0;
    const auto json = [](const ConnectionBookmark& bookmark) {
        return bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate).dump();
    };
    // Five elements of which two decode, the first and the last. The three between them are an
    // object that is no bookmark, a date out of range and a bare string, so reading has to go on
    // past each kind of failure.
    const auto storedBookmarks =
        QByteArray::fromStdString("[" + json(a) + ",{\"name\":1}," + outOfRange.dump() + ",\"text\"," + json(b) + "]");
    const BatchTransferPreset preset{.id = Uuid::generate(),
                                     .name = "kept",
                                     .sourceBookmarkID = a.id,
                                     .sourcePath = "/",
                                     .targetBookmarkIDs = {b.id},
                                     .targetPath = "/in/",
                                     .deleteExtraInTarget = false};
    // The bad record comes first, so a reader that gave up at the first failure would lose the
    // good preset.
    const auto storedPresets = QByteArray::fromStdString("[{\"id\":\"no uuid\"}," + preset.toJson().dump() + "]");
    defaults.settings().setValue(AppState::bookmarksKey, storedBookmarks);
    defaults.settings().setValue(AppState::batchPresetsKey, storedPresets);

    auto state = start();
    // The readable records keep their stored order.
    EXPECT_EQ(state->bookmarks(), (std::vector<ConnectionBookmark>{a, b}));
    EXPECT_EQ(state->batchPresets(), (std::vector<BatchTransferPreset>{preset}));
    EXPECT_FALSE(defaults.settings().contains(AppState::bookmarksBackupKey)); // nothing written at start-up

    const auto c = webDAVBookmark("c");
    state->saveBookmark(c, std::nullopt);
    EXPECT_EQ(defaults.settings().value(AppState::bookmarksBackupKey).toByteArray(), storedBookmarks);
    // The rewritten list holds a, b and c; the three broken elements now exist only in the backup.
    EXPECT_EQ(storedJson(defaults.settings(), AppState::bookmarksKey).size(), 3u);
    // Each list has its own backup key, and saving a bookmark does not touch the presets.
    EXPECT_FALSE(defaults.settings().contains(AppState::batchPresetsBackupKey));
    state->deleteBatchPreset(preset);
    EXPECT_EQ(defaults.settings().value(AppState::batchPresetsBackupKey).toByteArray(), storedPresets);

    // The backup is written once, of the bytes as they were read.
    state->deleteBookmark(c);
    EXPECT_EQ(defaults.settings().value(AppState::bookmarksBackupKey).toByteArray(), storedBookmarks);
    // A new start over the rewritten list, which reads whole, so this state has nothing to back
    // up.
    state = start();
    EXPECT_EQ(state->bookmarks(), (std::vector<ConnectionBookmark>{a, b}));

    // A list that reads whole is never backed up.
    defaults.settings().remove(AppState::bookmarksBackupKey);
    state->saveBookmark(c, std::nullopt);
    EXPECT_FALSE(defaults.settings().contains(AppState::bookmarksBackupKey));

    // Nor is one that was unreadable as a whole lost to the first write.
    defaults.settings().setValue(AppState::bookmarksKey, QByteArray("[{\"id\":"));
    state = start();
    // Nothing decoded this time, so the list to be written is the demo bookmarks and c. The
    // cut-off bytes must still reach the backup first.
    state->saveBookmark(c, std::nullopt);
    EXPECT_EQ(defaults.settings().value(AppState::bookmarksBackupKey).toByteArray(), QByteArray("[{\"id\":"));
}

TEST_F(AppStateStartUp, SavingReplacesInPlaceOrAppendsAndPersistsTheWholeList)
{
    const auto a = webDAVBookmark("a");
    const auto b = webDAVBookmark("b");
    storeBookmarks(defaults.settings(), {a, b});
    const auto state = start();
    QSignalSpy changed(state.get(), &AppState::bookmarksChanged);

    auto renamed = a;
    renamed.name = "renamed";
    // Matched by identifier, which the copy shares with a, so it takes a's place at the front
    // although its name differs.
    state->saveBookmark(renamed, std::nullopt);
    const auto c = webDAVBookmark("c");
    // An empty string saves no secret, just like nullopt, so neither save in this test writes to
    // the keyring.
    state->saveBookmark(c, std::string());
    EXPECT_EQ(state->bookmarks(), (std::vector<ConnectionBookmark>{renamed, b, c}));
    // One signal for each save, whether it replaced a bookmark or added one.
    EXPECT_EQ(changed.count(), 2);

    const auto stored = storedJson(defaults.settings(), AppState::bookmarksKey);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], renamed.toJson(JsonDateEncoding::secondsSinceReferenceDate));
    // Stored as a plain number with its fraction, unlike the archive, which keeps whole seconds.
    EXPECT_EQ(stored[0]["createdAt"], 123.25);

    // The next start reads exactly what was written.
    const auto reopened = defaults.reopen();
    EXPECT_EQ(AppState(keychain, *reopened).bookmarks(), state->bookmarks());

    state->deleteBookmark(b);
    EXPECT_EQ(state->bookmarks(), (std::vector<ConnectionBookmark>{renamed, c}));
    EXPECT_EQ(storedJson(defaults.settings(), AppState::bookmarksKey).size(), 2u);
}

TEST_F(AppStateStartUp, TheFirstWriteStoresTheDemoBookmarksToo)
{
    const auto state = start();
    state->saveBookmark(webDAVBookmark("mine"), std::nullopt);
    // Three demo bookmarks plus the new one. Storing only the new one would make the demo
    // bookmarks vanish at the next start, since a stored list replaces the fallback.
    EXPECT_EQ(storedJson(defaults.settings(), AppState::bookmarksKey).size(), 4u);
    // The presets did not change, so the default one stays unstored.
    EXPECT_FALSE(defaults.settings().contains(AppState::batchPresetsKey));
}

TEST_F(AppStateStartUp, PresetsAreAddedAndRemovedByIdAndPersisted)
{
    const auto state = start();
    const BatchTransferPreset preset{.id = Uuid::generate(),
                                     .name = "p",
                                     .sourceBookmarkID = Uuid::generate(),
                                     .sourcePath = "/",
                                     .targetBookmarkIDs = {},
                                     .targetPath = "/",
                                     .deleteExtraInTarget = true};
    state->addBatchPreset(preset);
    // The default preset is written along with the added one, as the whole list is stored at each
    // change.
    EXPECT_EQ(storedJson(defaults.settings(), AppState::batchPresetsKey).size(), 2u);
    state->deleteBatchPreset(preset);
    const auto stored = storedJson(defaults.settings(), AppState::batchPresetsKey);
    ASSERT_EQ(stored.size(), 1u);
    // What remains is the default preset; decoding it again must give exactly the one in memory,
    // identifier included.
    EXPECT_EQ(BatchTransferPreset::fromJson(stored[0]), state->batchPresets()[0]);
}

TEST_F(AppStateStartUp, AKeychainFailureLeavesTheListAsItWas)
{
    const RefusingKeychain refusing;
    AppState state(refusing, defaults.settings());
    const auto before = state.bookmarks();
    // The secret has to be saved before the list changes. In the other order, a refusal would
    // leave a bookmark in the list and in the settings without its secret.
    EXPECT_THROW(state.saveBookmark(webDAVBookmark("new"), std::string("secret")), KeychainService::KeychainError);
    EXPECT_EQ(state.bookmarks(), before);
    EXPECT_FALSE(defaults.settings().contains(AppState::bookmarksKey));
    try {
        // Tried again only to read the message, which must carry the code that the keychain
        // raised.
        state.saveBookmark(webDAVBookmark("new"), std::string("secret"));
    } catch (const KeychainService::KeychainError& error) {
        EXPECT_STREQ(error.what(), "The system keyring refused the operation (code -25308).");
    }
}

TEST_F(AppStateStartUp, SecretsAreSavedKeptAndDeletedWithTheirBookmark)
{
    // Needed here because this test stores and reads real secrets, which the others in this
    // fixture do not.
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    const auto state = start();
    const auto bookmark = webDAVBookmark("dav");
    state->saveBookmark(bookmark, std::string("first"));
    EXPECT_EQ(keychain.loadSecret(bookmark.id), "first");
    state->saveBookmark(bookmark, std::string()); // an empty secret keeps the stored one
    // Passing no secret at all must keep the stored one too, so a bookmark can be edited without
    // typing its password again.
    state->saveBookmark(bookmark, std::nullopt);
    EXPECT_EQ(keychain.loadSecret(bookmark.id), "first");
    state->deleteBookmark(bookmark);
    // Deleting the bookmark removes its secret as well; otherwise it would stay in the keyring
    // with no bookmark pointing to it.
    EXPECT_EQ(keychain.loadSecret(bookmark.id), std::nullopt);
}

} // namespace
} // namespace quillmark
