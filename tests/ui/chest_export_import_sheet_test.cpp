/*
 * Drives the encrypted chest sheet through its real widgets: a test types a passphrase, queues an
 * answer for the file panel, clicks a button, then reads the status and error lines, the workspace
 * state and the files on disk. Machine builds a whole application, so two of them in one test act
 * as two computers that share just the exported file. Panel answers have to be queued before the
 * click, because the outcome is checked straight after it. Batch runs end later, so those tests
 * hold the source's storage gate while they look at the running state, then release it and wait.
 * ChestSheetBatch adds a workspace with presets to the fixture that holds the shared typing,
 * clicking and reading helpers.
 */
#include "sheets/chest_export_import_sheet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QPointer>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QTest>

#include "sheets/batch_preset_row_delegate.hpp"
#include "sheets/fitted_list_view.hpp"
#include "widgets/row_button_delegate.hpp"
#include "widgets/tinted_label.hpp"
#include "storage/demo_sandbox_client.hpp"
#include "storage/demo_sandbox_data.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/local_file_provider.hpp"
#include "support/bookmark_builder.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/child_checks.hpp"
#include "support/gated_client.hpp"
#include "support/private_secret_service.hpp"
#include "support/local_folder_bookmark.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/chest_crypto_engine.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Operation = test::GatedClient::Operation;

// The name also becomes the bucket and the tail of the user, so "media" gives bucket media and
// user AKIAmedia. Bookmarks with different names therefore differ in several fields, and an import
// that mixed them up would show in a comparison.
ConnectionBookmark s3Bookmark(const std::string& name)
{
    return test::BookmarkBuilder(StorageProtocol::awsS3)
        .name(name)
        .endpoint("https://s3.eu-west-1.amazonaws.com")
        .region("eu-west-1")
        .bucket(name)
        .user("AKIA" + name);
}

mode_t modeOf(const fs::path& file)
{
    // Zeroed first, because a failed stat is a non-fatal expectation and the function still goes
    // on to return a mode, which is then 0 instead of garbage.
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
    // Drops the file type bits and keeps permissions plus setuid, setgid and sticky: a regular
    // file with st_mode 0100600 gives 0600, which callers can compare directly.
    return status.st_mode & 07777;
}

// Reads raw characters through the stream buffer, since a formatted read would skip bytes that
// happen to look like white space and damage an encrypted archive. A file that cannot be opened
// gives an empty buffer, not an error.
ByteBuffer bytesOfFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), {});
}

// One machine: a settings store, a keychain of its own under the real Secret
// Service, answered panels and the application with its window (not shown,
// so the launch task never runs). Storage clients are the real backends
// behind gates the test can hold.
class Machine {
public:
    Machine()
    {
        test::quietLaunch(defaults.settings());
        // The client factory captures this, so a Machine has to stay at its address for as long as
        // the application lives. Every client the application asks for through it comes from
        // gateOf, where a test can reach the same object.
        app = std::make_unique<QuillmarkApp>(
            defaults.settings(), keychain, &dialogs,
            [this](const ConnectionBookmark& bookmark, const KeychainService&) { return gateOf(bookmark); });
    }

    AppState& state() { return app->appState(); }

    // Hands out one gate per bookmark id, so that a hold set by a test also stops the client the
    // application uses. A local bookmark gets a provider on the folder in its endpoint; any other
    // protocol, S3 included, gets the demo client on this machine's demoStore. Lookup and creation
    // happen under one lock, so two threads asking for the same new id cannot end up with
    // different gates.
    std::shared_ptr<test::GatedClient> gateOf(const ConnectionBookmark& bookmark)
    {
        // Pane refreshes make clients on worker threads.
        std::lock_guard lock(gatesMutex);
        // For an id not seen before, the map inserts a null pointer, and that null is what marks
        // the first request. The reference makes the assignment below fill the map's own slot. A
        // bookmark edited later under the same id keeps the backend made for its first version.
        auto& gate = gates[bookmark.id];
        if (!gate) {
            std::shared_ptr<const StorageClient> inner;
            if (bookmark.storageProtocol == StorageProtocol::local) {
                inner = std::make_shared<LocalFileProvider>(bookmark.endpoint);
            } else {
                inner = std::make_shared<DemoSandboxClient>(bookmark, demoStore);
            }
            gate = std::make_shared<test::GatedClient>(std::move(inner));
        }
        return gate;
    }

    // Returns null when the window presents something other than a chest sheet. Pending events are
    // processed first, so that queued show and layout work has had a turn before a test clicks or
    // measures.
    ChestExportImportSheet* openSheet()
    {
        app->window().setShowingChestSheet(true);
        auto* sheet = qobject_cast<ChestExportImportSheet*>(app->window().presentedSheet());
        QApplication::processEvents();
        return sheet;
    }

    test::TemporarySettings defaults;
    // The random part of the service name keeps secrets of one machine out of sight of another,
    // although both use the same Secret Service. A secret found on the importing machine must
    // therefore have travelled in the archive.
    const KeychainService keychain{"com.quillmark.tests." + Uuid::generate().uuidString()};
    test::ScriptedFileDialogs dialogs;
    DemoSandboxStore demoStore{DemoSandboxData::initialStore()};
    std::mutex gatesMutex;
    // Guarded by gatesMutex. Entries are not removed while the machine lives, so tests may keep a
    // plain reference such as *machine.gateOf(demo) after the returned shared pointer is gone.
    std::map<Uuid, std::shared_ptr<test::GatedClient>> gates;
    // Declared last so that it is destroyed first: the factory given to the application uses the
    // mutex, the gates and the demo store through this, and they have to outlive it.
    std::unique_ptr<QuillmarkApp> app;
};

class ChestSheet : public ::testing::Test {
protected:
    // The keychain reaches the Secret Service over the session bus, so the tests here and in the
    // derived batch fixture depend on the bus address being in the environment.
    void SetUp() override { QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS"); }

    // Clears the field before typing, because key clicks add to what is there: a retry would
    // otherwise enter "wrong passphraseright passphrase". The text goes in as key events, the way
    // a user enters it.
    static void type(ChestExportImportSheet& sheet, const QString& passphrase)
    {
        test::namedChild<QLineEdit>(sheet, "passphraseField")->clear();
        QTest::keyClicks(test::namedChild<QLineEdit>(sheet, "passphraseField"), passphrase);
    }
    static void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Checks visibility before text, so wording left over in a hidden label does not count as a
    // message. Qt calls a child visible only when its ancestors are too, so a hidden sheet also
    // gives nullopt. An empty string would mean a line that is shown but blank.
    static std::optional<std::string> statusOf(const ChestExportImportSheet& sheet)
    {
        if (!test::namedChild<QLabel>(sheet, "statusLine")->isVisible()) {
            return std::nullopt;
        }
        return test::namedChild<QLabel>(sheet, "statusLine")->text().toStdString();
    }
    // Follows the same rule as statusOf. Tests usually read both, since an outcome should show on
    // one line and leave the other hidden.
    static std::optional<std::string> errorOf(const ChestExportImportSheet& sheet)
    {
        if (!test::namedChild<QLabel>(sheet, "errorLine")->isVisible()) {
            return std::nullopt;
        }
        return test::namedChild<QLabel>(sheet, "errorLine")->text().toStdString();
    }

    // Exports the machine's bookmarks into folder/name and returns the file.
    fs::path exportFrom(Machine& machine, const QString& passphrase, const std::string& name = "team.quillmark")
    {
        auto* sheet = machine.openSheet();
        type(*sheet, passphrase);
        const auto file = folder.path() / name;
        machine.dialogs.answerSave(file);
        click(test::namedChild<QPushButton>(*sheet, "exportButton"));
        // Not fatal: after a failed export the path is still returned, and the caller's next step
        // works on a file that may not exist.
        EXPECT_EQ(errorOf(*sheet), std::nullopt);
        return file;
    }

    // Belongs to the test, not to a Machine, which is how an archive written by one machine can be
    // opened by another.
    test::TemporaryFolder folder;
};

TEST_F(ChestSheet, ExportThenImportOnAFreshMachineRestoresEveryBookmarkAndSecret)
{
    Machine source;
    const auto withSecret = s3Bookmark("media");
    const auto otherSecret = s3Bookmark("backups");
    const auto without = s3Bookmark("public");
    source.state().saveBookmark(withSecret, std::string("s3cr3t-1"));
    // Inner spaces and a line break check that a secret passes through the archive unchanged,
    // without trimming or splitting into lines.
    source.state().saveBookmark(otherSecret, std::string("pa ss\nword"));
    source.state().saveBookmark(without, std::nullopt);

    auto* sheet = source.openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->width(), ChestExportImportSheet::sheetWidth);
    // Spaces around the passphrase are part of it.
    type(*sheet, " correct horse ");
    const auto file = folder.path() / "team.quillmark";
    source.dialogs.answerSave(file);
    click(test::namedChild<QPushButton>(*sheet, "exportButton"));

    ASSERT_EQ(source.dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(source.dialogs.saveRequests()[0].prompt, "Export Chest");
    EXPECT_EQ(source.dialogs.saveRequests()[0].proposedName, "team-bookmarks.quillmark");
    // Taken from the state instead of written as 3, because a new machine already has bookmarks of
    // its own and the export covers those as well.
    const auto count = source.state().bookmarks().size();
    EXPECT_EQ(statusOf(*sheet), "Exported " + std::to_string(count) + " encrypted bookmark(s) to team.quillmark.");
    EXPECT_EQ(errorOf(*sheet), std::nullopt);
    EXPECT_EQ(sheet->passphrase(), " correct horse ");
    test::grabInBothPalettes(sheet, "chest-sheet-exported");
    EXPECT_TRUE(test::untranslatedTexts(sheet).isEmpty()) << test::untranslatedTexts(sheet).join("\n").toStdString();

    Machine target;
    auto* importing = target.openSheet();
    type(*importing, " correct horse ");
    target.dialogs.answerOpen({file});
    click(test::namedChild<QPushButton>(*importing, "importButton"));

    ASSERT_EQ(target.dialogs.openRequests().size(), 1u);
    const auto& request = target.dialogs.openRequests()[0];
    EXPECT_EQ(request.prompt, "Import Chest");
    EXPECT_FALSE(request.choosesFolders);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(statusOf(*importing),
              "Imported " + std::to_string(count) + " bookmark(s) & keyring secrets from team.quillmark.");
    EXPECT_EQ(errorOf(*importing), std::nullopt);

    // Every bookmark arrives with its fields (dates to the whole second) and its secret.
    for (const auto& original : source.state().bookmarks()) {
        const auto imported = target.state().bookmark(original.id);
        ASSERT_TRUE(imported) << original.name;
        // The creation date is copied from the import so that the equality test covers all the
        // other fields; the date itself is then compared as ISO text. Secrets are compared as
        // optionals, so a missing secret that came back as an empty one would fail.
        auto expected = original;
        expected.createdAt = imported->createdAt;
        EXPECT_EQ(*imported, expected);
        EXPECT_EQ(imported->createdAt.iso8601String(), original.createdAt.iso8601String());
        EXPECT_EQ(target.keychain.loadSecret(original.id), source.keychain.loadSecret(original.id)) << original.name;
    }
    EXPECT_EQ(target.keychain.loadSecret(withSecret.id), "s3cr3t-1");
    EXPECT_EQ(target.keychain.loadSecret(otherSecret.id), "pa ss\nword");
    EXPECT_EQ(target.keychain.loadSecret(without.id), std::nullopt);
    // They are saved: the next start of the program finds them.
    const auto reopened = target.defaults.reopen();
    // A second state built from the reopened settings knows nothing of the running application's
    // memory, so it can find the bookmark only if the import stored it.
    AppState restarted(target.keychain, *reopened);
    EXPECT_TRUE(restarted.bookmark(withSecret.id).has_value());
}

// With the keyring locked the secret cannot be read: the export shows the
// keychain's error and writes no file, instead of reporting an archive that
// holds no secret as exported. Runs in a fresh process with a Secret Service
// of its own (see PrivateSecretService); prints what went wrong.
TEST_F(ChestSheet, ALockedKeyringFailsTheExportAndWritesNoFile)
{
    // The threadsafe style starts the test program again for the child and runs this test up to
    // EXPECT_EXIT, where the fast style would fork a process whose Qt and D-Bus state is already
    // set up. Work placed before EXPECT_EXIT would run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto exportFromALockedKeyring = [this] {
        // Collects the outcomes inside the child and turns them into an exit code, because a
        // failed gtest expectation there would not reach the parent, which judges the child by how
        // it exits.
        test::ChildChecks checks;
        const test::PrivateSecretService secretService;
        if (!secretService.started()) {
            std::fputs("no private Secret Service\n", stderr);
            return 1;
        }
        {
            // The block ends the machine before the exit code is taken and while the private
            // Secret Service is still running.
            Machine machine;
            machine.state().saveBookmark(s3Bookmark("media"), std::string("s3cr3t"));
            // Locked only after the bookmark and its secret are saved, so the failure under test
            // is that of reading the secret for the export, not of storing it.
            secretService.lockLoginKeyring();
            auto* sheet = machine.openSheet();
            type(*sheet, "correct horse");
            const auto file = folder.path() / "team.quillmark";
            machine.dialogs.answerSave(file);
            click(test::namedChild<QPushButton>(*sheet, "exportButton"));
            const auto error = errorOf(*sheet);
            checks.check(error && error->starts_with("The system keyring refused the operation (code "),
                         "the keychain error shows");
            checks.check(statusOf(*sheet) == std::nullopt, "no success line");
            // Looks at the whole folder as well as the chosen name, which also catches a temporary
            // file left under another name.
            checks.check(!fs::exists(file) && folder.names().empty(), "no file is written");
            test::grabInBothPalettes(sheet, "chest-sheet-keyring-locked");
        }
        return checks.exitCode();
    };
    // The child has to end the process itself, hence std::exit around the call. Code 0 is the sole
    // pass, so a private service that did not start, which returns 1, fails the test instead of
    // skipping it.
    EXPECT_EXIT(std::exit(exportFromALockedKeyring()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ChestSheet, AWrongPassphraseShowsTheArchivesOwnErrorImportsNothingAndCanBeRetried)
{
    Machine source;
    source.state().saveBookmark(s3Bookmark("media"), std::string("secret"));
    const auto file = exportFrom(source, "right passphrase");

    Machine target;
    // A copy, not a reference, so that it keeps the old list to compare with after the import
    // attempts.
    const auto before = target.state().bookmarks();
    auto* sheet = target.openSheet();
    type(*sheet, "wrong passphrase");
    target.dialogs.answerOpen({file});
    click(test::namedChild<QPushButton>(*sheet, "importButton"));

    EXPECT_EQ(errorOf(*sheet), "Decryption failed. Check your passphrase or verify the file was not modified.");
    EXPECT_EQ(statusOf(*sheet), std::nullopt);
    EXPECT_EQ(target.state().bookmarks(), before);
    // The new machine has bookmarks in memory but has not stored them yet. A refused import must
    // not even write the unchanged list, so the key has to be absent.
    EXPECT_FALSE(target.defaults.settings().contains(AppState::bookmarksKey));
    test::grabInBothPalettes(sheet, "chest-sheet-error");
    EXPECT_TRUE(test::untranslatedTexts(sheet).isEmpty());

    // The passphrase stays for a corrected try.
    EXPECT_EQ(sheet->passphrase(), "wrong passphrase");
    type(*sheet, "right passphrase");
    target.dialogs.answerOpen({file});
    click(test::namedChild<QPushButton>(*sheet, "importButton"));
    EXPECT_EQ(errorOf(*sheet), std::nullopt);
    EXPECT_TRUE(statusOf(*sheet).has_value());
    // The archive also carries the bookmarks the source machine started with, and these must merge
    // with the target's by id, not appear twice. If both start with 2, the archive holds 3 and the
    // target ends with 3, not 5.
    EXPECT_EQ(target.state().bookmarks().size(), before.size() + 1);
}

// Covers three stages of failure: a file that does not exist, a folder that cannot be read as a
// file, and a readable file whose content is no archive. One sheet serves all three, so each error
// also has to replace the one before it.
TEST_F(ChestSheet, AFileThatCannotBeReadOrIsNoArchiveShowsItsError)
{
    Machine machine;
    fs::create_directory(folder.path() / "a-folder.quillmark");
    folder.write("notes.quillmark", "just some notes");
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"gone.quillmark",
         "Could not read “" + (folder.path() / "gone.quillmark").string() + "”: No such file or directory"},
        {"a-folder.quillmark",
         "Could not read “" + (folder.path() / "a-folder.quillmark").string() + "”: Is a directory"},
        {"notes.quillmark", "The selected file is not a valid Quillmark encrypted chest."},
    };
    auto* sheet = machine.openSheet();
    type(*sheet, "passphrase");
    const auto before = machine.state().bookmarks();
    // The loop variable hides the namespace of the same name for ordinary use, yet
    // test::namedChild still works, because a name in front of :: is looked up among namespaces
    // and types and ignores variables.
    for (const auto& test : cases) {
        machine.dialogs.answerOpen({folder.path() / test.name});
        click(test::namedChild<QPushButton>(*sheet, "importButton"));
        EXPECT_EQ(errorOf(*sheet), test.error) << test.name;
        EXPECT_EQ(statusOf(*sheet), std::nullopt) << test.name;
    }
    EXPECT_EQ(machine.state().bookmarks(), before);
}

// Each panel is cancelled while the opposite kind of line is showing: the export after an error,
// the import after a success. That proves that a click clears old messages even when no file is
// chosen.
TEST_F(ChestSheet, ACancelledPanelClearsBothLinesAndShowsNothing)
{
    Machine machine;
    auto* sheet = machine.openSheet();
    type(*sheet, "passphrase");

    machine.dialogs.answerOpen({folder.path() / "gone.quillmark"});
    click(test::namedChild<QPushButton>(*sheet, "importButton"));
    ASSERT_TRUE(errorOf(*sheet).has_value());
    click(test::namedChild<QPushButton>(*sheet, "exportButton")); // no answer queued: the panel is cancelled
    EXPECT_EQ(errorOf(*sheet), std::nullopt);
    EXPECT_EQ(statusOf(*sheet), std::nullopt);
    EXPECT_TRUE(fs::is_empty(folder.path()));

    machine.dialogs.answerSave(folder.path() / "team.quillmark");
    click(test::namedChild<QPushButton>(*sheet, "exportButton"));
    ASSERT_TRUE(statusOf(*sheet).has_value());
    const auto bookmarks = machine.state().bookmarks();
    click(test::namedChild<QPushButton>(*sheet, "importButton")); // cancelled
    EXPECT_EQ(statusOf(*sheet), std::nullopt);
    EXPECT_EQ(errorOf(*sheet), std::nullopt);
    EXPECT_EQ(machine.state().bookmarks(), bookmarks);
    // Cancelled panels count as requests too: one cancelled and one answered export make 2, and
    // one failed and one cancelled import make 2.
    EXPECT_EQ(machine.dialogs.saveRequests().size(), 2u);
    EXPECT_EQ(machine.dialogs.openRequests().size(), 2u);
}

// The buttons look only at whether the field is empty, while the archive code judges whether the
// passphrase is blank. A single space passes the first check and fails the second, so the export
// button can be clicked and the refusal arrives as an error line.
TEST_F(ChestSheet, ThePassphraseIsUsedAsTypedAndASpaceEnablesBothButtons)
{
    Machine machine;
    auto* sheet = machine.openSheet();
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "exportButton")->isEnabled());
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "importButton")->isEnabled());
    EXPECT_EQ(test::namedChild<QLineEdit>(*sheet, "passphraseField")->echoMode(), QLineEdit::Password);
    test::grabInBothPalettes(sheet, "chest-sheet-empty");

    type(*sheet, " ");
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "exportButton")->isEnabled());
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "importButton")->isEnabled());
    EXPECT_EQ(sheet->passphrase(), " ");

    // The archive refuses a blank passphrase with its own words; an existing
    // file at the chosen place is left as it was.
    const auto file = folder.write("team.quillmark", "previous archive");
    machine.dialogs.answerSave(file);
    click(test::namedChild<QPushButton>(*sheet, "exportButton"));
    EXPECT_EQ(errorOf(*sheet), "A non-empty passphrase is required to encrypt or decrypt a .quillmark chest.");
    EXPECT_EQ(folder.read("team.quillmark"), "previous archive");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"team.quillmark"});

    // Emptying the field has to disable the button again, so its state follows the current text
    // and not merely the first key typed.
    test::namedChild<QLineEdit>(*sheet, "passphraseField")->clear();
    EXPECT_FALSE(test::namedChild<QPushButton>(*sheet, "exportButton")->isEnabled());
}

TEST_F(ChestSheet, TheArchiveIsWrittenAsideAndRenamedIntoPlaceReadableByItsOwnerOnly)
{
    Machine machine;
    machine.state().saveBookmark(s3Bookmark("media"), std::string("secret"));

    // A new file.
    const auto fresh = exportFrom(machine, "pass", "fresh.quillmark");
    // Owner-only access must be asked for when the file is made; with a common umask of 022 an
    // ordinary new file would get 0644.
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_NO_THROW(ChestCryptoEngine::decrypt(bytesOfFile(fresh), "pass"));

    // Over an existing, world-readable file: the old file is never rewritten in
    // place (a second link to it still reads the old content) and the new one
    // is the owner's only.
    const auto existing = folder.write("existing.quillmark", "previous archive");
    fs::permissions(existing, static_cast<fs::perms>(0644));
    const auto oldLink = folder.path() / "old-link";
    // Both names point to the same inode. Rewriting the file in place would change what old-link
    // reads, while a rename swaps the directory entry of existing.quillmark alone and leaves
    // old-link on the old inode.
    fs::create_hard_link(existing, oldLink);
    exportFrom(machine, "pass", "existing.quillmark");
    // The replaced file had 0644, so this also shows that the new archive does not take over the
    // permissions of the one it replaces.
    EXPECT_EQ(modeOf(existing), 0600u);
    EXPECT_EQ(folder.read("old-link"), "previous archive");
    EXPECT_NO_THROW(ChestCryptoEngine::decrypt(bytesOfFile(existing), "pass"));
    // No temporary file is left beside it.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"existing.quillmark", "fresh.quillmark", "old-link"}));

    // A place that cannot be written: the error names the file, nothing is left behind.
    auto* sheet = machine.openSheet();
    machine.dialogs.answerSave(folder.path() / "missing-folder" / "team.quillmark");
    click(test::namedChild<QPushButton>(*sheet, "exportButton"));
    EXPECT_EQ(errorOf(*sheet), "Could not write “" + (folder.path() / "missing-folder" / "team.quillmark").string() +
                                   "”: No such file or directory");
    EXPECT_EQ(statusOf(*sheet), std::nullopt);
}

// A workspace with a demo bucket and two local folders, and presets between them.
class ChestSheetBatch : public ChestSheet {
protected:
    ChestSheetBatch()
    {
        // Read before the two folders are saved, while the list holds just what a new machine
        // starts with.
        demo = machine.state().bookmarks().front();
        first = test::localFolderBookmark("First copy", firstRoot.path());
        second = test::localFolderBookmark("Second copy", secondRoot.path());
        machine.state().saveBookmark(first, std::nullopt);
        machine.state().saveBookmark(second, std::nullopt);
        fanOut = BatchTransferPreset{.id = Uuid::generate(),
                                     .name = "Demo to both folders",
                                     .sourceBookmarkID = demo.id,
                                     .sourcePath = "/",
                                     .targetBookmarkIDs = {first.id, second.id},
                                     .targetPath = "/",
                                     .deleteExtraInTarget = false};
        empty = BatchTransferPreset{.id = Uuid::generate(),
                                    .name = "Nowhere",
                                    .sourceBookmarkID = demo.id,
                                    .sourcePath = "/",
                                    .targetBookmarkIDs = {},
                                    .targetPath = "/",
                                    .deleteExtraInTarget = false};
        machine.state().addBatchPreset(fanOut);
        machine.state().addBatchPreset(empty);

        // Lists the store through a client of its own without a gate, so the expected names do not
        // depend on the path under test. Folders are left out because a run from "/" is expected
        // to copy only the files directly in it. The names are sorted to match the order in which
        // a temporary folder reports its own.
        for (const auto& item : DemoSandboxClient(demo, machine.demoStore).listDirectory("/", {})) {
            if (!item.isDirectory()) {
                demoFiles.push_back(item.name());
            }
        }
        std::sort(demoFiles.begin(), demoFiles.end());
    }

    // A preset's row in the sheet is its position in the workspace's list, so the row is looked up
    // again at each use instead of being kept across additions and deletions. An unknown id gives
    // the size of the list: with 3 presets the rows are 0 to 2 and a miss returns 3, which is no
    // row.
    int rowOf(const Uuid& id)
    {
        const auto& presets = machine.state().batchPresets();
        const auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == id; });
        return static_cast<int>(found - presets.begin());
    }
    static QModelIndex indexOf(const ChestExportImportSheet& sheet, int row)
    {
        return test::namedChild<FittedListView>(sheet, "presetList")->model()->index(row, 0);
    }
    // The run button is painted by the delegate and is not a widget that could be found by name.
    // Its rectangle is asked from the delegate, and the click goes to the viewport, where an item
    // view receives its mouse events.
    static void clickRun(const ChestExportImportSheet& sheet, int row)
    {
        auto* list = test::namedChild<FittedListView>(sheet, "presetList");
        const auto rect = sheet.presetDelegate()->buttonRectIn(*list, indexOf(sheet, row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // Gives text and enabled state of each row in row order, so a test can compare the whole list
    // at once and notice a change in a row it did not touch.
    static std::vector<std::pair<std::string, bool>> buttonsOf(const ChestExportImportSheet& sheet)
    {
        std::vector<std::pair<std::string, bool>> buttons;
        for (int row = 0; row < test::namedChild<FittedListView>(sheet, "presetList")->model()->rowCount(); ++row) {
            const auto index = indexOf(sheet, row);
            buttons.emplace_back(index.data(RowButtonDelegate::buttonTextRole).toString().toStdString(),
                                 index.data(RowButtonDelegate::buttonEnabledRole).toBool());
        }
        return buttons;
    }

    Machine machine;
    test::TemporaryFolder firstRoot;
    test::TemporaryFolder secondRoot;
    ConnectionBookmark demo;
    ConnectionBookmark first;
    ConnectionBookmark second;
    BatchTransferPreset fanOut;
    BatchTransferPreset empty;
    std::vector<std::string> demoFiles;
};

TEST_F(ChestSheetBatch, ARunShowsItsStateDisablesEveryRunButtonAndReportsTheCopies)
{
    // Without demo files the later checks would compare empty lists and prove nothing, so the test
    // stops here.
    ASSERT_FALSE(demoFiles.empty());
    auto* sheet = machine.openSheet();
    // Watches the model's signals and indexes for the rest of the test and aborts on the first
    // breach of the model rules, including those that occur while rows change during the run.
    QAbstractItemModelTester tester(test::namedChild<FittedListView>(*sheet, "presetList")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& presets = machine.state().batchPresets();
    ASSERT_EQ(test::namedChild<FittedListView>(*sheet, "presetList")->model()->rowCount(),
              static_cast<int>(presets.size()));
    for (std::size_t row = 0; row < presets.size(); ++row) {
        const auto index = indexOf(*sheet, static_cast<int>(row));
        EXPECT_EQ(index.data().toString().toStdString(), presets[row].name);
        EXPECT_EQ(index.data(Qt::UserRole + 1).toString().toStdString(),
                  "Targets: " + std::to_string(presets[row].targetBookmarkIDs.size()) + " bucket(s)");
    }
    EXPECT_EQ(indexOf(*sheet, rowOf(empty.id)).data(Qt::UserRole + 1).toString(), "Targets: 0 bucket(s)");
    // The rows are all shown, none cut off.
    const int last = static_cast<int>(presets.size()) - 1;
    // The bottom of the last row lies inside the viewport only if the list has grown to fit its
    // rows, with no need to scroll.
    EXPECT_LE(test::namedChild<FittedListView>(*sheet, "presetList")->visualRect(indexOf(*sheet, last)).bottom(),
              test::namedChild<FittedListView>(*sheet, "presetList")->viewport()->height());
    test::grabInBothPalettes(sheet, "chest-sheet-presets");

    type(*sheet, "passphrase");
    auto& gate = *machine.gateOf(demo);
    // Set before the click: the run has to list its source first, so it stays stopped there and
    // the running state can be checked without racing against the copies.
    gate.hold(Operation::list);
    clickRun(*sheet, rowOf(fanOut.id));

    EXPECT_EQ(sheet->runningPresetID(), fanOut.id);
    // During a run all rows are disabled, and just the row of the running preset changes its text.
    auto expected = std::vector<std::pair<std::string, bool>>(presets.size(), {"Run Batch", false});
    expected[static_cast<std::size_t>(rowOf(fanOut.id))] = {"Running…", false};
    EXPECT_EQ(buttonsOf(*sheet), expected);
    // A second click while running starts nothing.
    clickRun(*sheet, rowOf(empty.id));
    EXPECT_EQ(sheet->runningPresetID(), fanOut.id);
    // The archive stays available meanwhile.
    EXPECT_TRUE(test::namedChild<QPushButton>(*sheet, "exportButton")->isEnabled());
    test::grabInBothPalettes(sheet, "chest-sheet-running");
    EXPECT_TRUE(test::untranslatedTexts(sheet).isEmpty());

    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->runningPresetID().has_value(); }, 10000));
    // Counts one transfer per file and target, so 3 demo files sent to both folders would read as
    // 6.
    EXPECT_EQ(statusOf(*sheet),
              "Batch preset 'Demo to both folders' transferred " + std::to_string(2 * demoFiles.size()) + " file(s).");
    EXPECT_EQ(errorOf(*sheet), std::nullopt);
    const auto idle = std::vector<std::pair<std::string, bool>>(presets.size(), {"Run Batch", true});
    EXPECT_EQ(buttonsOf(*sheet), idle);
    EXPECT_EQ(firstRoot.names(), demoFiles);
    EXPECT_EQ(secondRoot.names(), demoFiles);
    test::grabInBothPalettes(sheet, "chest-sheet-batch-done");
}

TEST_F(ChestSheetBatch, TabReachesThePresetsAndReturnOrSpaceRunsTheFocusedOne)
{
    auto* sheet = machine.openSheet();
    sheet->activateWindow();
    // Qt gives keyboard focus only within the active window, so the Tab steps below mean nothing
    // until the window manager has activated the sheet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    auto* list = test::namedChild<FittedListView>(*sheet, "presetList");
    // Reading order: the passphrase, the archive's two buttons, then the presets.
    type(*sheet, "passphrase");
    std::vector<QWidget*> reached;
    // The receiver is asked for again at each press because the one before it has moved the focus.
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{test::namedChild<QPushButton>(*sheet, "exportButton"),
                                              test::namedChild<QPushButton>(*sheet, "importButton"), list}));
    ASSERT_TRUE(list->hasFocus());

    auto& gate = *machine.gateOf(demo);
    gate.hold(Operation::list);
    // Moving between the rows must not start a preset, so the running id is expected to stay empty
    // after each key.
    const struct {
        std::vector<Qt::Key> keys;
        int focusedRow;
        std::optional<Uuid> running;
    } steps[] = {
        {{Qt::Key_Home}, 0, std::nullopt},
        {{Qt::Key_End}, static_cast<int>(machine.state().batchPresets().size()) - 1, std::nullopt},
        {{Qt::Key_Home}, 0, std::nullopt},
    };
    for (const auto& step : steps) {
        for (const auto key : step.keys) {
            QTest::keyClick(list, key);
        }
        EXPECT_EQ(list->currentIndex().row(), step.focusedRow);
        EXPECT_EQ(sheet->runningPresetID(), step.running);
    }
    while (list->currentIndex().row() != rowOf(fanOut.id)) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    test::grabInBothPalettes(sheet, "chest-sheet-focused-preset");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(sheet->runningPresetID(), fanOut.id);
    EXPECT_TRUE(sheet->isVisible()) << "Return ran the row; it did not close the sheet";
    // Every run button is disabled meanwhile: Space on another row starts nothing.
    QTest::keyClick(list, rowOf(empty.id) > rowOf(fanOut.id) ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(sheet->runningPresetID(), fanOut.id);
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->runningPresetID().has_value(); }, 10000));
    EXPECT_EQ(firstRoot.names(), demoFiles);

    while (list->currentIndex().row() != rowOf(empty.id)) {
        QTest::keyClick(list, Qt::Key_Down);
    }
    QTest::keyClick(list, Qt::Key_Space);
    // A preset without targets still goes through a whole run and reports 0 files; it is neither
    // refused nor left marked as running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->runningPresetID().has_value(); }, 10000));
    EXPECT_EQ(statusOf(*sheet), "Batch preset 'Nowhere' transferred 0 file(s).");
}

// Changes the workspace while the sheet is open. The row count is expected to follow at once, but
// the height only after events have been processed, hence the wait for the one and not for the
// other.
TEST_F(ChestSheetBatch, TheRowsFollowTheWorkspacesPresets)
{
    auto* sheet = machine.openSheet();
    auto* list = test::namedChild<FittedListView>(*sheet, "presetList");
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int rows = list->model()->rowCount();
    const int height = sheet->height();

    machine.state().deleteBatchPreset(fanOut);
    machine.state().deleteBatchPreset(empty);
    EXPECT_EQ(list->model()->rowCount(), rows - 2);
    // The sheet's layout follows on the next turns of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->height() < height; }, 2000)) << sheet->height();
    EXPECT_EQ(sheet->width(), ChestExportImportSheet::sheetWidth);

    machine.state().addBatchPreset(fanOut);
    QApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), rows - 1);
    // The preset added again goes to the end: starting from 5 rows, two deletions leave 3 and the
    // addition makes 4, so it is found at index 3, which is rows - 2.
    EXPECT_EQ(list->model()->index(rows - 2, 0).data().toString().toStdString(), fanOut.name);
}

TEST_F(ChestSheetBatch, AFailedRunShowsItsErrorAndFreesTheButtons)
{
    auto orphan = fanOut;
    // Needs an id of its own, because rowOf searches by id and would otherwise find the row of the
    // preset this one was copied from. The new source id below belongs to no bookmark, which is
    // what makes the run fail.
    orphan.id = Uuid::generate();
    orphan.name = "Orphan";
    orphan.sourceBookmarkID = Uuid::generate();
    machine.state().addBatchPreset(orphan);
    auto* sheet = machine.openSheet();

    clickRun(*sheet, rowOf(orphan.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->runningPresetID().has_value(); }, 10000));
    EXPECT_EQ(errorOf(*sheet), "Source bookmark not found.");
    EXPECT_EQ(statusOf(*sheet), std::nullopt);
    for (const auto& [text, enabled] : buttonsOf(*sheet)) {
        EXPECT_EQ(text, "Run Batch");
        EXPECT_TRUE(enabled);
    }
}

TEST_F(ChestSheetBatch, ARunGoesOnAfterTheSheetIsClosedWithEscape)
{
    auto* sheet = machine.openSheet();
    auto& gate = *machine.gateOf(demo);
    gate.hold(Operation::list);
    clickRun(*sheet, rowOf(fanOut.id));
    // Waits until the listing has really begun, so the sheet is closed in the middle of a run and
    // not before its work has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.started(Operation::list) > 0; }, 10000));

    // Becomes null when the sheet is deleted, which lets the test wait for that without touching
    // the raw pointer, which must not be used afterwards.
    QPointer<ChestExportImportSheet> watched(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
    EXPECT_FALSE(machine.app->window().showingChestSheet());

    gate.release();
    // With the sheet gone there is no running id left to watch, so the files themselves tell when
    // the run is over. The second folder is the last of the preset's targets, and the first is
    // expected to be complete by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondRoot.names() == demoFiles; }, 10000));
    EXPECT_EQ(firstRoot.names(), demoFiles);

    // Opened again, the sheet starts from its first state.
    auto* again = machine.openSheet();
    EXPECT_EQ(again->runningPresetID(), std::nullopt);
    EXPECT_TRUE(again->passphrase().isEmpty());
}

TEST_F(ChestSheet, DoneAndEscapeCloseTheSheet)
{
    Machine machine;
    // The second pass also shows that the sheet can be opened again after it was closed with the
    // button.
    for (const bool escape : {false, true}) {
        auto* sheet = machine.openSheet();
        ASSERT_NE(sheet, nullptr);
        QPointer<ChestExportImportSheet> watched(sheet);
        if (escape) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            click(test::namedChild<QPushButton>(*sheet, "doneButton"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
        EXPECT_FALSE(machine.app->window().showingChestSheet());
    }
    // The toolbar's button opens it.
    test::namedChild<QAction>(machine.app->window(), "chestAction")->trigger();
    // The cast gives null for any other kind of sheet, so this checks which sheet the toolbar
    // action opened and not just that one is showing.
    EXPECT_NE(qobject_cast<ChestExportImportSheet*>(machine.app->window().presentedSheet()), nullptr);
}

} // namespace
} // namespace quillmark
