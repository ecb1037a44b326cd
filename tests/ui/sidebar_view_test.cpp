/*
 * Works the sidebar inside a whole workspace window: clicks on rows, buttons and menu entries go
 * in, and the results are read from the app state, the window's sheets and the list model. Every
 * test begins with showWindow, which starts the app and waits for both panes. Opening a bookmark
 * starts a load, so tests wait for the panes again before they go on. File panels are scripted: a
 * test queues an answer before the click that asks for it, and a click without one counts as
 * cancelled.
 */
#include "window/sidebar_view.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include "storage/demo_sandbox_data.hpp"
#include "storage/error_description.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_parts.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/bookmark_row_delegate.hpp"
#include "widgets/ui_colors.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// The whole window on the three demo bookmarks; deleting a bookmark clears
// its secret in a keyring of the tests' own.
class SidebarViewTest : public test::WorkspaceWindowTest {
protected:
    // Set in the constructor so that it is in place before showWindow calls start.
    SidebarViewTest() { keychain = std::make_unique<KeychainService>("com.quillmark.tests.sidebar"); }

    // The order matters: row rectangles are only dependable once the window is exposed, and the
    // model tester is attached after the first loads have ended. From then on it checks the model
    // at every change and aborts on a broken rule.
    void showWindow()
    {
        start();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        waitForPanes();
        tester = std::make_unique<QAbstractItemModelTester>(list()->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // Both panes must be idle, whichever one was opened into, so that no load of an earlier step
    // is still running in the next.
    void waitForPanes()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !appState().leftPane().isLoading() && !appState().rightPane().isLoading(); }, 5000));
    }

    SidebarView& sidebar() { return *test::namedChild<SidebarView>(window(), "sidebar"); }
    QListView* list() { return test::namedChild<QListView>(sidebar(), "sidebarBookmarks"); }
    QModelIndex rowIndex(int row) { return list()->model()->index(row, 0); }
    // A click at a point of the row: its left edge by default, or its far right.
    void clickRow(int row, bool farRight = false)
    {
        // The default point is the middle of the row. The far right one lies 2 pixels inside the
        // edge: a row from x 0 with width 200 has right() at 199, so the click lands at 197. The
        // rectangle is in viewport coordinates, hence the click on the viewport and not on the
        // list.
        const auto rect = list()->visualRect(rowIndex(row));
        const QPoint point = farRight ? QPoint(rect.right() - 2, rect.center().y()) : rect.center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, point);
    }
    // Refers into the state's own list; take a copy where the list changes afterwards.
    const ConnectionBookmark& bookmarkAt(int row) { return appState().bookmarks().at(static_cast<std::size_t>(row)); }
    std::optional<Uuid> shownIn(PaneSide side) { return appState().pane(side).selectedBookmarkID(); }
    // Puts a dash for each separator, so one comparison covers the entries, their order and their
    // grouping.
    QStringList menuTexts(QMenu& menu)
    {
        QStringList texts;
        for (const auto* action : menu.actions()) {
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        }
        return texts;
    }
    // Rejects the sheet as Escape would, and waits until the window has let go of it, so that the
    // next step can present another.
    void closeSheet()
    {
        ASSERT_NE(window().presentedSheet(), nullptr);
        window().presentedSheet()->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }));
    }

    test::TemporaryFolder folder;
    // Belongs to the derived class, so it is destroyed before what the base class owns.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SidebarViewTest, ShowsThePaneChoiceTheBookmarksInOrderAndTheQuickActions)
{
    showWindow();
    // Copies a demo bookmark and gives it a new id, so that it is saved beside the original. The
    // demo bookmarks alone would leave the other branch of the icon colour below untested.
    auto local = DemoSandboxData::defaultBookmarks().front();
    local.id = Uuid::generate();
    local.name = "Projects (Local)";
    local.storageProtocol = StorageProtocol::local;
    appState().saveBookmark(local, std::nullopt);

    EXPECT_EQ(test::openInSegmentOf(sidebar(), PaneSide::left)->text(), "Left");
    EXPECT_EQ(test::openInSegmentOf(sidebar(), PaneSide::right)->text(), "Right");
    EXPECT_TRUE(test::openInSegmentOf(sidebar(), PaneSide::left)->isChecked());
    EXPECT_EQ(test::openInSegmentOf(sidebar(), PaneSide::left)->toolTip(),
              "Choose which pane opens selected sidebar bookmarks");

    const auto& bookmarks = appState().bookmarks();
    ASSERT_EQ(list()->model()->rowCount(), static_cast<int>(bookmarks.size()));
    for (int row = 0; row < list()->model()->rowCount(); ++row) {
        const auto& bookmark = bookmarks[static_cast<std::size_t>(row)];
        EXPECT_EQ(rowIndex(row).data().toString().toStdString(), bookmark.name);
        // The row's second role carries the protocol's raw value, from which the delegate can pick
        // its icon and colour.
        EXPECT_EQ(rowIndex(row).data(Qt::UserRole + 1).toString().toStdString(),
                  std::string(bookmark.storageProtocol.rawValue()));
        // The colour is worked out against the list's own background, as the same tint may need
        // adjusting to stay readable on another palette.
        const auto sidebar = Surface::of(list()->palette(), QPalette::Window);
        const auto expected = bookmark.storageProtocol == StorageProtocol::demoSandbox
                                  ? UiColors::readable(UiColors::teal(), sidebar, UiColors::Ink::symbol)
                                  : UiColors::accent(list()->palette(), sidebar, UiColors::Ink::symbol);
        EXPECT_EQ(BookmarkRowDelegate::iconColor(rowIndex(row), list()->palette()), expected) << row;
    }
    // The list is as tall as its rows and so never scrolls by itself: four rows of 30 pixels would
    // make 120. Rows that differed in height would break this sum.
    EXPECT_EQ(list()->height(), list()->model()->rowCount() * list()->sizeHintForRow(0)) << "every row shows";
    // A row acts like a button; a lasting selection would suggest a state that the sidebar doesn't
    // keep.
    EXPECT_EQ(list()->selectionMode(), QAbstractItemView::NoSelection);

    const struct {
        const char* buttonName;
        const char* title;
        const char* help;
    } quickActions[] = {
        {"addConnectionButton", "Add Connection", "Add a new remote storage bookmark"},
        {"mountLocalFolderButton", "Mount Local Folder…", "Mount a local folder in the target pane"},
        {"importSSHConfigButton", "Import SSH Config", "Import SFTP host entries from ~/.ssh/config"},
        {"moreToolsButton", "More Free Tools…", "Explore sibling privacy-first tools from Larkspine"},
    };
    for (const auto& expected : quickActions) {
        const auto* button = test::namedChild<QToolButton>(sidebar(), expected.buttonName);
        ASSERT_NE(button, nullptr);
        // Decoded as UTF-8 because some titles hold an ellipsis character.
        EXPECT_EQ(button->text(), QString::fromUtf8(expected.title));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(expected.help));
        EXPECT_FALSE(button->icon().isNull()) << expected.title;
    }
    EXPECT_TRUE(test::untranslatedTexts(&sidebar()).isEmpty())
        << test::untranslatedTexts(&sidebar()).join("\n").toStdString();
    window().resize(1280, 800);
    test::grabInBothPalettes(&sidebar(), "sidebar");
}

TEST_F(SidebarViewTest, AClickAnywhereOnARowOpensItInTheChosenPane)
{
    showWindow();
    // Remembered to show that opening on the left leaves the right pane's bookmark alone.
    const auto rightBefore = shownIn(PaneSide::right);
    clickRow(2);
    EXPECT_EQ(shownIn(PaneSide::left), bookmarkAt(2).id);
    EXPECT_EQ(shownIn(PaneSide::right), rightBefore);
    waitForPanes();

    QTest::mouseClick(test::openInSegmentOf(sidebar(), PaneSide::right), Qt::LeftButton);
    EXPECT_EQ(window().activeTargetSideForSidebar(), PaneSide::right);
    EXPECT_FALSE(test::openInSegmentOf(sidebar(), PaneSide::left)->isChecked());
    // Clicks near the right edge, away from icon and name, as the whole row has to react.
    clickRow(0, true);
    EXPECT_EQ(shownIn(PaneSide::right), bookmarkAt(0).id);
    EXPECT_EQ(shownIn(PaneSide::left), bookmarkAt(2).id);
    // Two clicks have been made by now, and neither may have left a row selected.
    EXPECT_TRUE(list()->selectionModel() == nullptr || list()->selectionModel()->selectedIndexes().isEmpty());
    waitForPanes();

    // The control follows the window's choice however it is made.
    window().setActiveTargetSideForSidebar(PaneSide::left);
    // The side was set on the window and not by a click, so this shows that the segments listen to
    // the window as well as drive it.
    EXPECT_TRUE(test::openInSegmentOf(sidebar(), PaneSide::left)->isChecked());
    EXPECT_FALSE(test::openInSegmentOf(sidebar(), PaneSide::right)->isChecked());
}

TEST_F(SidebarViewTest, TheContextMenuOpensEditsAndDeletesWithoutAsking)
{
    showWindow();
    // A copy, because the bookmark is deleted further down and its id is still needed then.
    const auto second = bookmarkAt(1);
    // The menu has the sidebar as its parent, yet the caller may own it: a deleted child takes
    // itself off its parent, so it isn't freed twice.
    std::unique_ptr<QMenu> menu(sidebar().makeBookmarkMenu(rowIndex(1), &sidebar()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu),
              (QStringList{"Open in Left Pane", "Open in Right Pane", "—", "Edit Bookmark…", "Delete Bookmark"}));
    // Positions count the separator: 0 and 1 open, 2 is the dash, 3 edits and 4 deletes. An entry
    // put in between shifts the numbers used below.
    EXPECT_FALSE(menu->actions().at(4)->icon().isNull()) << "marked as destructive";

    // Right before left, so that each entry visibly changes its own pane.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(shownIn(PaneSide::right), second.id);
    menu->actions().at(0)->trigger();
    EXPECT_EQ(shownIn(PaneSide::left), second.id);
    waitForPanes();

    menu->actions().at(3)->trigger();
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    EXPECT_EQ(window().editingBookmark(), second);
    closeSheet();

    menu->actions().at(4)->trigger();
    EXPECT_EQ(appState().bookmarks().size(), 2u);
    EXPECT_FALSE(appState().bookmark(second.id));
    EXPECT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(window().presentedSheet(), nullptr);
    // Together with the missing sheet, this shows that no confirmation came up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // With no bookmarks the section keeps its header and shows no row.
    while (!appState().bookmarks().empty()) {
        // The temporary pointer lives to the end of the whole statement, so the menu is still
        // there while its action runs. The menu is made anew each time because the rows move up.
        std::unique_ptr<QMenu>(sidebar().makeBookmarkMenu(rowIndex(0), &sidebar()))->actions().at(4)->trigger();
    }
    EXPECT_EQ(list()->height(), 0);
    // With no rows the index for row 0 is invalid, and an invalid index gets no menu.
    EXPECT_EQ(sidebar().makeBookmarkMenu(rowIndex(0), &sidebar()), nullptr);
}

TEST_F(SidebarViewTest, TheQuickActionsOpenTheEditorAndTheMoreToolsSheet)
{
    showWindow();
    // Opens and closes the editor on an existing bookmark first, so that a leftover from it would
    // show up in the next step.
    std::unique_ptr<QMenu>(sidebar().makeBookmarkMenu(rowIndex(0), &sidebar()))->actions().at(3)->trigger();
    closeSheet();

    // A new bookmark, not the last one edited.
    QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "addConnectionButton"), Qt::LeftButton);
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    EXPECT_EQ(window().editingBookmark(), std::nullopt);
    closeSheet();

    QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "moreToolsButton"), Qt::LeftButton);
    // The flag lives in the app state and the sheet in the window; both must agree here, and
    // closing the sheet must clear the flag.
    EXPECT_TRUE(appState().showMoreTools());
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::moreTools);
    closeSheet();
    EXPECT_FALSE(appState().showMoreTools());
}

TEST_F(SidebarViewTest, MountingAFolderSavesALocalBookmarkAndOpensItInTheChosenPane)
{
    showWindow();
    const auto chosen = folder.path() / "Projects";
    fs::create_directories(chosen);
    folder.write("Projects/plan.txt", "p");
    const auto before = appState().bookmarks().size();
    // Taken before the click, as a lower bound for the new bookmark's creation time.
    const auto earliest = Date::now();

    // Queued before the click, as the panel takes its answer when it is asked.
    fileDialogs.answerOpen({chosen});
    QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "mountLocalFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().bookmarks().size() == before + 1; }));
    ASSERT_EQ(fileDialogs.openRequests().size(), 1u);
    const auto& request = fileDialogs.openRequests().back();
    EXPECT_EQ(request.prompt, "Open in Left Pane");
    EXPECT_TRUE(request.choosesFolders);
    EXPECT_FALSE(request.allowsMultipleSelection);

    // A copy, since the second mount grows the list while this one is still compared with.
    const auto mounted = appState().bookmarks().back();
    EXPECT_EQ(mounted.name, "Projects (Local)");
    EXPECT_EQ(mounted.storageProtocol, StorageProtocol::local);
    // The folder goes into the endpoint and the initial path stays at "/", so the pane's root is
    // the chosen folder itself and not the disk's.
    EXPECT_EQ(mounted.endpoint, chosen.string());
    EXPECT_EQ(mounted.region, "");
    EXPECT_EQ(mounted.bucket, "");
    EXPECT_EQ(mounted.accessKeyOrUsername, "");
    EXPECT_EQ(mounted.port, 0);
    EXPECT_EQ(mounted.initialPath, "/");
    EXPECT_TRUE(mounted.usePathStyle);
    EXPECT_EQ(mounted.identityFilePath, std::nullopt);
    EXPECT_EQ(mounted.sandboxProfileKey, std::nullopt);
    EXPECT_GE(mounted.createdAt, earliest);
    EXPECT_EQ(shownIn(PaneSide::left), mounted.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().leftPane().hasLoadedOnce(); }));
    // Only plan.txt is listed, which confirms that the pane shows the inside of the chosen folder.
    EXPECT_EQ(appState().leftPane().items().size(), 1u);
    EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(before + 1));

    // The same folder again, into the right pane: a second bookmark.
    QTest::mouseClick(test::openInSegmentOf(sidebar(), PaneSide::right), Qt::LeftButton);
    fileDialogs.answerOpen({chosen});
    QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "mountLocalFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().bookmarks().size() == before + 2; }));
    EXPECT_EQ(fileDialogs.openRequests().back().prompt, "Open in Right Pane");
    const auto again = appState().bookmarks().back();
    EXPECT_EQ(again.name, mounted.name);
    // Same name and same folder but another id, so the two bookmarks can be opened and deleted
    // apart. Three bookmarks at the start have become five.
    EXPECT_NE(again.id, mounted.id);
    EXPECT_EQ(shownIn(PaneSide::right), again.id);

    // A cancelled panel changes nothing and says nothing.
    QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "mountLocalFolderButton"), Qt::LeftButton);
    // No answer was queued for this third panel. Waiting for the request to be recorded makes sure
    // that it was really asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileDialogs.openRequests().size() == 3; }));
    // Nothing is expected to happen, so there is no condition to wait for; a short turn of the
    // event loop gives a wrong effect the chance to show.
    QTest::qWait(20);
    EXPECT_EQ(appState().bookmarks().size(), before + 2);
    EXPECT_EQ(window().importAlertMessage(), std::nullopt);
    EXPECT_EQ(window().presentedSheet(), nullptr);
    waitForPanes();
}

TEST_F(SidebarViewTest, ImportingAnSSHConfigReportsTheCountOrTheFailureInTheAlert)
{
    showWindow();
    // Three hosts that differ in what they set: one with just a host name, one with a user, one
    // with a port. They account for the count of 3 below.
    const auto config = folder.write("config", "Host alpha\n  HostName alpha.example.com\n"
                                               "Host beta\n  HostName beta.example.com\n  User bea\n"
                                               "Host gamma\n  HostName gamma.example.com\n  Port 2222\n");
    const auto before = appState().bookmarks().size();
    // Runs one import from click to outcome. Without a file it queues no answer, and the panel
    // then counts as cancelled.
    auto importFile = [&](std::optional<fs::path> file) {
        if (file) {
            fileDialogs.answerOpen({*file});
        }
        // Read before the click, so that the wait is for this request and isn't satisfied by an
        // earlier one.
        const auto asked = fileDialogs.openRequests().size();
        QTest::mouseClick(test::namedChild<QToolButton>(sidebar(), "importSSHConfigButton"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fileDialogs.openRequests().size() == asked + 1; }));
        QTest::qWait(20);
    };
    // Each import step starts without an alert only if the last one was dismissed; closing it must
    // clear the stored message too.
    auto dismissAlert = [&] {
        ASSERT_NE(window().presentedImportAlert(), nullptr);
        window().presentedImportAlert()->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedImportAlert() == nullptr; }));
        EXPECT_EQ(window().importAlertMessage(), std::nullopt);
    };

    importFile(config);
    // Refers into the recorded requests, so it is read in full before the next import adds one.
    const auto& request = fileDialogs.openRequests().back();
    EXPECT_EQ(request.prompt, "Import SSH Config");
    EXPECT_FALSE(request.choosesFolders);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_TRUE(request.showsHiddenFiles);
    EXPECT_EQ(request.directory, fs::path(QDir::homePath().toStdString()) / ".ssh");
    EXPECT_EQ(window().importAlertMessage(), "Imported 3 SFTP host bookmark(s) from config.");
    ASSERT_NE(window().presentedImportAlert(), nullptr);
    EXPECT_EQ(window().presentedImportAlert()->informativeText(), "Imported 3 SFTP host bookmark(s) from config.");
    EXPECT_EQ(appState().bookmarks().size(), before + 3);
    EXPECT_EQ(list()->model()->rowCount(), static_cast<int>(before + 3));
    dismissAlert();

    // Nothing new: the count is still said.
    importFile(config);
    // The hosts are already there, so a second import of the same file adds none, and the list
    // stays at three more than before.
    EXPECT_EQ(window().importAlertMessage(), "Imported 0 SFTP host bookmark(s) from config.");
    dismissAlert();

    const auto missing = folder.path() / "no-such-config";
    importFile(missing);
    std::string expected;
    try {
        // Calls the state directly with the same missing file to learn the error's text, which may
        // vary with the platform, instead of spelling it out here.
        appState().importSSHConfig(missing);
    } catch (const std::exception& error) {
        expected = "Failed to import SSH config: " + errorDescription(error);
    }
    // Catches the case where the direct call didn't throw; there would be no failure text to
    // compare with.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(window().importAlertMessage(), QString::fromStdString(expected));
    EXPECT_EQ(appState().bookmarks().size(), before + 3);
    dismissAlert();

    importFile(std::nullopt);
    EXPECT_EQ(window().importAlertMessage(), std::nullopt);
    EXPECT_EQ(window().presentedImportAlert(), nullptr);
}

} // namespace
} // namespace quillmark
