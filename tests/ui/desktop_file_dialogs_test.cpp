/*
 * Drives the application's Qt file panels by mouse and keyboard, and checks what a choice or a
 * cancel does to files, bookmarks, transfers and labels. A test calls start(), which stores two
 * local bookmarks and shows the window, then clicks a control, picks up the panel with
 * waitForPanel and answers it through chooseIn, cancel or typed keys. waitUntilClosed comes before
 * the outcome is read, because the code behind the panel takes its answer while the event loop
 * runs. Home, working directory, pane roots and the chosen folder are separate temporary folders,
 * so a path in a check tells which source it came from.
 */
#include "window/desktop_file_dialogs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QPointer>
#include <QToolButton>

#include "sheets/chest_export_import_sheet.hpp"
#include "widgets/tinted_label.hpp"
#include "storage/keychain_service.hpp"
#include "storage/uuid.hpp"
#include "support/local_folder_bookmark.hpp"
#include "support/scoped_environment_variable.hpp"
#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_parts.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/file_table_model.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_view.hpp"
#include "window/quillmark_app.hpp"
#include "window/sidebar_view.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// The working directory for the guard's life.
class ScopedWorkingDirectory {
public:
    // The old folder is read in the initializer, before the body changes it. If the new folder
    // cannot be entered, the constructor throws, the destructor never runs and the working
    // directory stays as it was.
    explicit ScopedWorkingDirectory(const fs::path& folder) : m_previous(fs::current_path())
    {
        fs::current_path(folder);
    }
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow. The previous folder must still exist at this point.
    ~ScopedWorkingDirectory() { fs::current_path(m_previous); }
    // A copy would restore the folder a second time, at the end of its own life.
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    fs::path m_previous;
};

// The whole application with the desktop's own file panels: nothing answers
// them but the test, through the panel's widgets, as a user does. Each test
// runs in a home folder of its own and a working directory elsewhere, so a
// panel that fell back on the working directory shows.
class DesktopFileDialogsTest : public test::WorkspaceWindowTest {
protected:
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        // The archive and the ssh import go through the keyring for real.
        keychain = std::make_unique<KeychainService>("com.quillmark.tests." + Uuid::generate().uuidString());
    }

    void TearDown() override
    {
        // A panel left open by a failed check must not leak into the next test.
        if (auto* panel = openPanel()) {
            // The panel is closed while the application still exists, since app.reset() below
            // takes down the window it was opened from.
            panel->reject();
        }
        app.reset();
        QApplication::processEvents();
    }

    void start()
    {
        // The tests rely on this order: the left pane works on leftRoot. They also count on
        // exactly two stored bookmarks, so that a mount makes three and an import is measured as
        // the size minus two.
        disk = test::localFolderBookmark("Disk", leftRoot.path());
        other = test::localFolderBookmark("Other", rightRoot.path());
        Json array = Json::array();
        for (const auto& bookmark : {disk, other}) {
            array.push_back(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        // The settings are filled before the application starts, so that it finds both bookmarks
        // when it loads.
        defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        startWithDesktopPanels();
        window().resize(1280, 800);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // rowOf and clickDownload look a file up at once, without waiting, so both listings must
        // be there before a test goes on.
        ASSERT_TRUE(waitUntilPanesListed());
    }

    // The real panel the last click opened, if one is up.
    static QFileDialog* openPanel()
    {
        // Takes the first visible file dialog among the top-level widgets, which is enough as long
        // as one panel is open at a time. Hidden dialogs are passed over, because a closed panel
        // may not have been deleted yet.
        for (auto* widget : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<QFileDialog*>(widget);
            if (panel != nullptr && panel->isVisible()) {
                return panel;
            }
        }
        return nullptr;
    }

    static QFileDialog* waitForPanel()
    {
        // The condition stores the panel it finds as a side effect, while qWaitFor keeps the event
        // loop turning so that the panel can appear. After five seconds without one the result is
        // null, and callers check for that before using it.
        QFileDialog* panel = nullptr;
        return QTest::qWaitFor([&] { return (panel = openPanel()) != nullptr; }, 5000) ? panel : nullptr;
    }

    static QPushButton* acceptButton(QFileDialog& panel)
    {
        // The button is found by its role and not by its text, because the text ("Upload",
        // "Download", "Import Chest") is what the tests check.
        auto* box = panel.findChild<QDialogButtonBox*>();
        if (box == nullptr) {
            return nullptr;
        }
        for (auto* button : box->buttons()) {
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                return qobject_cast<QPushButton*>(button);
            }
        }
        return nullptr;
    }

    // Typing goes to the active panel's focused field; the panel rewrites a
    // field without focus from its list's selection.
    static void focus(QFileDialog& panel, QWidget& field)
    {
        // The order matters: a field gets real keyboard focus only in the active window. ASSERT
        // macros return from this helper alone, so the caller carries on after a failure here,
        // with the failure already recorded.
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        field.setFocus();
        ASSERT_TRUE(field.hasFocus());
    }

    // A click on an entry of the folder the panel lists, once it is listed.
    static void clickEntry(QFileDialog& panel, const QString& name)
    {
        // Qt gives this object name to the detailed list inside its own file dialog, as it does
        // "fileNameEdit" to the name field used below.
        auto* view = panel.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        QModelIndex entry;
        // The dialog's file model reads folders in the background, so an entry may be missing at
        // first. The search is repeated for up to five seconds, from the first row of the shown
        // folder, and stops at one exact match. An empty result leaves the index invalid, which
        // keeps the wait going.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto matches = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                          Qt::DisplayRole, name, 1, Qt::MatchExactly);
                entry = matches.isEmpty() ? QModelIndex() : matches.front();
                return entry.isValid();
            },
            5000))
            << name.toStdString();
        // visualRect is in viewport coordinates and may lie outside the visible part for a row
        // further down, so the row is scrolled into view first. The click goes to the viewport
        // because that is the widget in which an item view takes its mouse events.
        view->scrollTo(entry);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    }

    static QLineEdit* nameField(QFileDialog& panel)
    {
        return panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    // Types a name (or a quoted list of names) into the panel's name field in
    // the folder the panel shows, then presses the accept button.
    static void chooseIn(QFileDialog& panel, const fs::path& folder, const QString& names)
    {
        // The folder is set before the typing because bare names are resolved against the folder
        // the panel shows.
        panel.setDirectory(QString::fromStdString(folder.string()));
        auto* field = nameField(panel);
        ASSERT_NE(field, nullptr);
        focus(panel, *field);
        // Selecting the text makes the first key replace a proposed name. In the download test
        // "report.pdf" becomes "kept.pdf" instead of the two running together.
        field->selectAll();
        QTest::keyClicks(field, names);
        auto* button = acceptButton(panel);
        ASSERT_NE(button, nullptr);
        // A disabled button would swallow the click and the test would later fail on a timeout.
        // Stopping here names the button instead.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The panel has closed and the view that awaited it has had its answer.
    static void waitUntilClosed(QFileDialog* panel)
    {
        // The panel may be deleted while the events run. QPointer turns null in that case, so a
        // deleted panel counts as closed and is not touched. For the same reason callers fetch a
        // new pointer before they use a panel again.
        QPointer<QFileDialog> watched(panel);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !watched || !watched->isVisible(); }, 5000));
        // Closing the panel and acting on its answer can fall into different turns of the event
        // loop. This pause lets the second happen, also after a cancel, where there is no visible
        // result to wait for.
        QTest::qWait(50);
    }

    static void cancel(QFileDialog& panel)
    {
        auto* box = panel.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        // Cancels by the button, the way a user does; TearDown uses reject() because there the way
        // out does not matter.
        QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }

    static std::string directoryOf(const QFileDialog& panel)
    {
        // Normalizing removes dot segments, so "/a/b/../c" compares equal to "/a/c". It works on
        // the text alone and does not resolve symbolic links.
        return fs::path(panel.directory().absolutePath().toStdString()).lexically_normal().string();
    }

    // Opens a panel with the user's click, reads the folder it starts in and cancels it.
    static std::string folderAPanelStartsIn(const std::function<void()>& click)
    {
        // The click has to return while the panel is still open. A panel that ran its own event
        // loop inside the click handler would hold the test at this line.
        click();
        auto* panel = waitForPanel();
        if (panel == nullptr) {
            // ASSERT macros need a void function, so the failure is added by hand and an empty
            // string is returned, which matches none of the expected folders.
            ADD_FAILURE() << "no panel opened";
            return {};
        }
        // Read before the cancel, after which the panel may be gone. Cancelling does not change
        // the remembered folder, so this probe can be used between other steps.
        auto folder = directoryOf(*panel);
        cancel(*panel);
        waitUntilClosed(panel);
        return folder;
    }

    void clickQuickAction(const char* buttonName)
    {
        // The search starts at the sidebar, so a button of the same name elsewhere in the window
        // is not picked up.
        auto* button = test::namedChild<QToolButton>(*test::namedChild<SidebarView>(window(), "sidebar"), buttonName);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void clickUpload(PaneSide side)
    {
        QTest::mouseClick(test::namedChild<QToolButton>(*test::filePaneOf(window(), side), "uploadButton"),
                          Qt::LeftButton);
    }

    std::optional<int> rowOf(PaneSide side, const std::string& name)
    {
        // The model looks entries up by their path within the pane's storage, where the mounted
        // folder is "/". "beach.jpg" is thus asked for as "/beach.jpg", and the result is empty
        // while the file is not listed.
        return test::namedChild<FileTableView>(*test::filePaneOf(window(), side), "fileTable")
            ->fileModel()
            ->rowOf("/" + name);
    }

    void clickDownload(PaneSide side, const std::string& name)
    {
        auto& table = *test::namedChild<FileTableView>(*test::filePaneOf(window(), side), "fileTable");
        const auto row = rowOf(side, name);
        // This tests whether a row was found, not its number, so row 0 passes. The button position
        // below counts from zero, which makes 1 the download button.
        ASSERT_TRUE(row) << name;
        // A local file's buttons: transfer, download, trash.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.actionButtonRect(*row, 1).center());
    }

    ChestExportImportSheet* openChestSheet()
    {
        auto* toolbar = window().findChild<QToolBar*>(QStringLiteral("workspaceToolbar"));
        if (toolbar == nullptr) {
            return nullptr;
        }
        // A toolbar action has no area of its own to click, so the click goes to the widget the
        // toolbar made for it.
        QTest::mouseClick(toolbar->widgetForAction(test::namedChild<QAction>(window(), "chestAction")), Qt::LeftButton);
        QApplication::processEvents();
        // The cast gives null when no sheet is up or when it is of another kind, so the caller has
        // to check the result.
        return qobject_cast<ChestExportImportSheet*>(window().presentedSheet());
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so HOME and the working directory are switched after their folders exist and
    // restored before those folders are destroyed. The base class is built earlier still, and its
    // constructor runs with the old HOME.
    test::TemporaryFolder home;
    test::TemporaryFolder elsewhere;
    test::TemporaryFolder leftRoot;
    test::TemporaryFolder rightRoot;
    // The folder the tests choose in the panels. It is neither a default nor a pane root, so a
    // file or start folder found here comes from the choice.
    test::TemporaryFolder outside;
    const test::ScopedEnvironmentVariable homeVariable{"HOME", home.path().string()};
    const ScopedWorkingDirectory workingDirectory{elsewhere.path()};
    ConnectionBookmark disk;
    ConnectionBookmark other;
};

std::string fileText(const fs::path& file)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // which then fails the comparison with the expected text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DesktopFileDialogsTest, TheUploadPanelSaysUploadFromTheStartAndUploadsTheChosenFilesInTheirOrder)
{
    start();
    outside.write("one.txt", "first");
    outside.write("two.txt", "second");
    // A home as users have it: folders first in the list.
    home.write("Documents/notes.txt", "n");
    home.write("Pictures/cat.png", "c");
    home.write("todo.txt", "t");

    clickUpload(PaneSide::left);
    auto* panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(directoryOf(*panel), home.path().string());
    // The prompt holds while the user walks the folders: with nothing chosen,
    // with a folder highlighted (Qt would say "Open" there) and with a file.
    EXPECT_EQ(acceptButton(*panel)->text(), "Upload");
    // The order goes from folder to file to folder, so the label is checked across both kinds of
    // change. It ends on "Pictures", which is the folder the next click on the button has to
    // enter.
    for (const char* name : {"Documents", "todo.txt", "Pictures"}) {
        clickEntry(*panel, name);
        EXPECT_EQ(acceptButton(*panel)->text(), "Upload") << name;
    }
    // On a highlighted folder the button still enters it, and uploads nothing.
    QTest::mouseClick(acceptButton(*panel), Qt::LeftButton);
    // An accepted panel would have closed here; staying open in "Pictures" shows that the click
    // only moved into the folder.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(directoryOf(*panel), (home.path() / "Pictures").string());
    EXPECT_EQ(acceptButton(*panel)->text(), "Upload");
    test::grabInBothPalettes(panel, QStringLiteral("panel-upload"));
    // The names are given against the alphabet on purpose of the order check: "two.txt" must start
    // first. If the names were sorted on the way, "one.txt" would start first and the two transfer
    // rows checked below would be swapped.
    chooseIn(*panel, outside.path(), QStringLiteral("\"two.txt\" \"one.txt\""));
    waitUntilClosed(panel);

    // The transfers go on after the panel has closed, so the files are waited for while the event
    // loop runs.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fs::exists(leftRoot.path() / "one.txt") && fs::exists(leftRoot.path() / "two.txt"); }, 10000));
    EXPECT_EQ(fileText(leftRoot.path() / "one.txt"), "first");
    EXPECT_EQ(fileText(leftRoot.path() / "two.txt"), "second");
    // Stops the test on a wrong size, since the next lines index the list.
    ASSERT_EQ(appState().transfers().size(), 2u);
    // The newest row is first: "one.txt" was started second.
    EXPECT_EQ(appState().transfers()[0].fileName, "one.txt");
    EXPECT_EQ(appState().transfers()[1].fileName, "two.txt");

    // The next upload panel opens where the files were chosen; a cancel uploads nothing.
    clickUpload(PaneSide::left);
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(directoryOf(*panel), outside.path().string());
    EXPECT_EQ(acceptButton(*panel)->text(), "Upload");
    cancel(*panel);
    waitUntilClosed(panel);
    // Still the two transfers from before, so the cancelled panel started none.
    EXPECT_EQ(appState().transfers().size(), 2u);
}

TEST_F(DesktopFileDialogsTest, TheDownloadPanelProposesTheFileNameAndWritesWhereTheUserChose)
{
    // Written before start(), so that the first listing already contains the row clickDownload
    // looks for.
    leftRoot.write("report.pdf", "pdf bytes");
    start();

    clickDownload(PaneSide::left, "report.pdf");
    auto* panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(acceptButton(*panel)->text(), "Download");
    EXPECT_EQ(nameField(*panel)->text(), "report.pdf");
    EXPECT_EQ(directoryOf(*panel), home.path().string());
    test::grabInBothPalettes(panel, QStringLiteral("panel-download"));
    cancel(*panel);
    waitUntilClosed(panel);
    EXPECT_TRUE(appState().transfers().empty());

    clickDownload(PaneSide::left, "report.pdf");
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    // Cancelling remembers nothing: the panel is in the home folder again.
    EXPECT_EQ(directoryOf(*panel), home.path().string());
    // A name other than the proposed one shows that the typed name is used and not the one of the
    // source file.
    chooseIn(*panel, outside.path(), QStringLiteral("kept.pdf"));
    waitUntilClosed(panel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(outside.path() / "kept.pdf"); }, 10000));
    EXPECT_EQ(fileText(outside.path() / "kept.pdf"), "pdf bytes");

    // Saving remembers its folder for the next save panel, not for the open panels.
    EXPECT_EQ(folderAPanelStartsIn([&] { clickDownload(PaneSide::left, "report.pdf"); }), outside.path().string());
    // Home again, although the save just went to another folder. An upload panel would start in
    // the save folder if the two kinds shared one memory.
    EXPECT_EQ(folderAPanelStartsIn([&] { clickUpload(PaneSide::left); }), home.path().string());
}

TEST_F(DesktopFileDialogsTest, MountingAFolderTypedIntoThePanelSavesItsBookmarkAndOpensItInTheTargetPane)
{
    start();
    const auto folder = outside.path() / "Photos";
    outside.write("Photos/beach.jpg", "sand");
    // The target side decides the text of the accept button and the pane that shows the folder.
    // Right is chosen so that the left pane can be checked to stay as it was.
    window().setActiveTargetSideForSidebar(PaneSide::right);
    // Both selections are kept from before the panel opens: the right one must survive the cancel,
    // and the left one must survive the mount as well.
    const auto rightBefore = appState().rightPane().selectedBookmarkID();
    const auto leftBefore = appState().leftPane().selectedBookmarkID();

    clickQuickAction("mountLocalFolderButton");
    auto* panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(acceptButton(*panel)->text(), "Open in Right Pane");
    EXPECT_EQ(directoryOf(*panel), home.path().string());
    cancel(*panel);
    waitUntilClosed(panel);
    EXPECT_EQ(appState().bookmarks().size(), 2u);
    EXPECT_EQ(appState().rightPane().selectedBookmarkID(), rightBefore);

    clickQuickAction("mountLocalFolderButton");
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    // As a user types a path: the whole path into the name field, then Return.
    auto* field = nameField(*panel);
    ASSERT_NE(field, nullptr);
    focus(*panel, *field);
    // A full path names the folder whatever folder the panel shows, so the panel is not moved
    // first as chooseIn does.
    QTest::keyClicks(field, QString::fromStdString(folder.string()));
    QTest::keyClick(field, Qt::Key_Return);
    waitUntilClosed(panel);

    // Stops the test when nothing was added, because back() would then give one of the two
    // bookmarks from start().
    ASSERT_EQ(appState().bookmarks().size(), 3u);
    const auto& mounted = appState().bookmarks().back();
    EXPECT_EQ(mounted.name, "Photos (Local)");
    EXPECT_EQ(mounted.storageProtocol, StorageProtocol::local);
    // Both sides are normalized, so a different spelling of the same path, such as one with a dot
    // segment, does not fail the check.
    EXPECT_EQ(fs::path(mounted.endpoint).lexically_normal(), folder.lexically_normal());
    // Saved: a fresh workspace over the same settings has it.
    const auto stored = defaults.settings().value(AppState::bookmarksKey).toByteArray().toStdString();
    // Looks for the new id in the raw text under the key that start() filled, which checks the
    // stored settings and not just the list in memory.
    EXPECT_NE(stored.find(mounted.id.uuidString()), std::string::npos);
    // The selection can change before the folder has been read, so the wait also asks for the end
    // of loading and for the file's row in the table.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return appState().rightPane().selectedBookmarkID() == mounted.id && !appState().rightPane().isLoading() &&
                   rowOf(PaneSide::right, "beach.jpg").has_value();
        },
        10000));
    EXPECT_EQ(appState().leftPane().selectedBookmarkID(), leftBefore);

    // The next folder panel shows the chosen folder among its neighbours.
    EXPECT_EQ(folderAPanelStartsIn([&] { clickQuickAction("mountLocalFolderButton"); }), outside.path().string());
}

TEST_F(DesktopFileDialogsTest, ImportingAnSSHConfigChosenInThePanelShowsTheImportAlert)
{
    start();
    // Home starts out empty in each test, so the folder has to be made here. It must exist before
    // the click, because without it the panel opens in home.
    fs::create_directories(home.path() / ".ssh");
    fs::copy_file(fs::path(QM_FIXTURES_DIR) / "ssh" / "config", home.path() / ".ssh" / "config");

    clickQuickAction("importSSHConfigButton");
    auto* panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(acceptButton(*panel)->text(), "Import SSH Config");
    EXPECT_EQ(directoryOf(*panel), (home.path() / ".ssh").string());
    // Names with a leading dot count as hidden, so without this filter a user who went up to home
    // could not see ".ssh" to return to it.
    EXPECT_TRUE(panel->filter().testFlag(QDir::Hidden));
    cancel(*panel);
    waitUntilClosed(panel);
    EXPECT_EQ(window().presentedImportAlert(), nullptr);
    EXPECT_EQ(appState().bookmarks().size(), 2u);

    clickQuickAction("importSSHConfigButton");
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    chooseIn(*panel, home.path() / ".ssh", QStringLiteral("config"));
    waitUntilClosed(panel);

    ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedImportAlert() != nullptr; }, 5000));
    auto* alert = window().presentedImportAlert();
    EXPECT_TRUE(alert->isVisible());
    // The two bookmarks from start() are taken off, so the check does not depend on how many hosts
    // the fixture holds. With five bookmarks in the list, three were added and the alert has to
    // say "Imported 3 SFTP host bookmark(s) from config.".
    const auto added = appState().bookmarks().size() - 2;
    EXPECT_GT(added, 0u);
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Imported %1 SFTP host bookmark(s) from config.").arg(QString::number(added)));
    test::grabInBothPalettes(alert, QStringLiteral("panel-ssh-import-alert"));
    // The alert is closed before the next click, which goes to the window beneath it.
    alert->accept();

    // The ssh folder is the import's own: the next file panel still starts at home.
    EXPECT_EQ(folderAPanelStartsIn([&] { clickUpload(PaneSide::left); }), home.path().string());
}

TEST_F(DesktopFileDialogsTest, TheArchiveSheetExportsAnOwnerOnlyFileAndImportsItThroughTheRealPanels)
{
    start();
    auto* sheet = openChestSheet();
    ASSERT_NE(sheet, nullptr);
    test::namedChild<QLineEdit>(*sheet, "passphraseField")->setFocus();
    // The passphrase is typed once and serves both the export and the import below, as the sheet
    // stays open between them.
    QTest::keyClicks(test::namedChild<QLineEdit>(*sheet, "passphraseField"), QStringLiteral("correct horse"));

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "exportButton"), Qt::LeftButton);
    auto* panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(acceptButton(*panel)->text(), "Export Chest");
    EXPECT_EQ(nameField(*panel)->text(), "team-bookmarks.quillmark");
    EXPECT_EQ(directoryOf(*panel), home.path().string());
    test::grabInBothPalettes(panel, QStringLiteral("panel-export-chest"));
    cancel(*panel);
    waitUntilClosed(panel);
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());
    // The test itself puts nothing into home, so a file left behind by the cancelled export would
    // show here.
    EXPECT_TRUE(fs::is_empty(home.path()));

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "exportButton"), Qt::LeftButton);
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    chooseIn(*panel, outside.path(), QStringLiteral("team.quillmark"));
    waitUntilClosed(panel);
    const auto archive = outside.path() / "team.quillmark";
    // There is no wait of its own for the file: the export has to be finished by the time
    // waitUntilClosed returns.
    ASSERT_TRUE(fs::exists(archive));
    struct stat status {};
    ASSERT_EQ(::stat(archive.c_str(), &status), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone: 0100600 &
    // 0777 is 0600, read and write for the owner and nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_EQ(test::namedChild<QLabel>(*sheet, "statusLine")->text(),
              "Exported 2 encrypted bookmark(s) to team.quillmark.");

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "importButton"), Qt::LeftButton);
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(acceptButton(*panel)->text(), "Import Chest");
    cancel(*panel);
    waitUntilClosed(panel);
    // The status line was visible after the export, so this also checks that the old message is
    // gone once an import was begun and cancelled.
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible());

    QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "importButton"), Qt::LeftButton);
    panel = waitForPanel();
    ASSERT_NE(panel, nullptr);
    chooseIn(*panel, outside.path(), QStringLiteral("team.quillmark"));
    waitUntilClosed(panel);
    // The error line is checked first and its text is printed on failure, which gives the reason
    // for a failed import before the missing status line stops the test.
    EXPECT_FALSE(test::namedChild<QLabel>(*sheet, "errorLine")->isVisible())
        << test::namedChild<QLabel>(*sheet, "errorLine")->text().toStdString();
    ASSERT_TRUE(test::namedChild<QLabel>(*sheet, "statusLine")->isVisible());
    // Only the beginning and the end of the message are compared. The count is two because the
    // archive holds the bookmarks exported above; the wording in between is left open.
    EXPECT_TRUE(
        test::namedChild<QLabel>(*sheet, "statusLine")->text().startsWith(QStringLiteral("Imported 2 bookmark(s)")))
        << test::namedChild<QLabel>(*sheet, "statusLine")->text().toStdString();
    EXPECT_TRUE(
        test::namedChild<QLabel>(*sheet, "statusLine")->text().endsWith(QStringLiteral(" from team.quillmark.")));
}

TEST_F(DesktopFileDialogsTest, APanelWhoseFolderIsGoneOpensInTheHomeFolder)
{
    start();
    // No ~/.ssh: the import panel falls back on home, not on the working directory.
    EXPECT_EQ(folderAPanelStartsIn([&] { clickQuickAction("importSSHConfigButton"); }), home.path().string());
}

} // namespace
} // namespace quillmark
