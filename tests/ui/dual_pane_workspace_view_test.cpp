/*
 * Drives the main workspace window through its actions, keys, sheets and alerts, and compares what
 * it shows with the application state behind it. The usual path is to start the app, show the
 * window and wait until both panes have loaded, because the items and paths the tests read come
 * from those loads. Tests that need particular settings write them before start(), and destroy a
 * running app first when they start a second one. Local HTTP servers play the update feed, the
 * event endpoint and a store that does not answer, which lets the tests count the requests that
 * arrive.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QAction>
#include <QToolBar>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QScrollBar>
#include <QTest>

#include "network/s3_client.hpp"
#include "storage/demo_sandbox_data.hpp"
#include "support/bookmark_builder.hpp"
#include "support/tiny_http_server.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_parts.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_view.hpp"
#include "window/sidebar_view.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {
namespace {

using test::WorkspaceWindowTest;

// Adds the show-and-settle step with which most tests here begin. Tests that prepare settings
// first, or watch what the first show sets off, call start() themselves and show the window only
// if they need it.
class DualPaneWorkspaceViewTest : public WorkspaceWindowTest {
protected:
    void showWindow()
    {
        // The order matters: the window belongs to the started app, and showing it is what sets
        // the pane loads going, so waiting for them comes last.
        start();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        waitForPanes();
    }

    // Succeeds at once if neither pane is loading, so it has to be called after a load has begun.
    // The event loop runs during the wait, which lets the loads finish.
    void waitForPanes()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !appState().leftPane().isLoading() && !appState().rightPane().isLoading(); }, 5000));
    }

    // The argument becomes the item's id, while name and path stay fixed. Two results therefore
    // differ in their id alone, which is what the presign test needs.
    static StorageItem fileNamed(const std::string& id)
    {
        return StorageItem(id, "report.pdf", "/report.pdf", false, false, 10, std::nullopt, std::nullopt, std::nullopt);
    }
};

TEST_F(DualPaneWorkspaceViewTest, TheWindowKeepsItsMinimumSizeAndItsColumnsTheirWidths)
{
    showWindow();
    EXPECT_EQ(window().windowTitle(), "Quillmark");
    EXPECT_EQ(window().minimumSize(), QSize(1080, 680));
    // Asks for less than the minimum on purpose: Qt holds a resize to the widget's minimum size,
    // so the window must stay at 1080 by 680 or more.
    window().resize(600, 400);
    QApplication::processEvents();
    EXPECT_GE(window().width(), 1080);
    EXPECT_GE(window().height(), 680);

    window().resize(1080, 680);
    // Lets the splitter and the header settle after the resize before widths are read.
    QTest::qWait(20);
    // The least widths add up to 220 + 380 + 380 = 980, which leaves 100 of the 1080 for the
    // handles and for columns that need more.
    EXPECT_GE(test::namedChild<SidebarView>(window(), "sidebar")->width(), 220);
    EXPECT_LE(test::namedChild<SidebarView>(window(), "sidebar")->width(), 320);
    EXPECT_GE(test::filePaneOf(window(), PaneSide::left)->width(), 380);
    EXPECT_GE(test::filePaneOf(window(), PaneSide::right)->width(), 380);
    // Compared with the flag rather than with a fixed value, so the check holds whether the drawer
    // starts open or closed.
    EXPECT_EQ(test::namedChild<QWidget>(window(), "drawerPlace")->isVisible(), appState().isTransferDrawerExpanded());

    // The name keeps its 160 points; the other columns give way, to their minimums.
    const auto columnWidths = [&](PaneSide side) {
        auto* header =
            test::namedChild<FileTableView>(*test::filePaneOf(window(), side), "fileTable")->horizontalHeader();
        return std::array{header->sectionSize(0), header->sectionSize(1), header->sectionSize(2),
                          header->sectionSize(3)};
    };
    for (const auto side : {PaneSide::left, PaneSide::right}) {
        const auto widths = columnWidths(side);
        EXPECT_GE(widths[0], 160);
        EXPECT_GE(widths[1], 65);
        EXPECT_GE(widths[2], 100);
        EXPECT_GE(widths[3], 95);
        // 130 is this column's ideal width, as the wide window below shows, so anything less means
        // that it has given up space.
        EXPECT_LT(widths[2], 130) << "the modified date gave way first";
    }
    // The sidebar gives way before the tables scroll sideways.
    for (auto* table : window().findChildren<FileTableView*>()) {
        // The column minimums come to 160 + 65 + 100 + 95 = 420 per table, more than the 380 a
        // pane may shrink to. Two such tables and a sidebar of 220 take 1060 of the 1080, so the
        // sidebar has to stay close to its minimum for this to hold.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "a table scrolls sideways at the minimum size";
    }
    // With room to spare the others are back at their ideal widths.
    window().resize(1600, 800);
    QTest::qWait(20);
    const auto wide = columnWidths(PaneSide::right);
    EXPECT_EQ(wide[1], 80);
    EXPECT_EQ(wide[2], 130);
    EXPECT_EQ(wide[3], 110);
    // The other three columns stop at 80 + 130 + 110 = 320, so the name column takes what is left
    // of the table's width.
    EXPECT_GT(wide[0], 220);
}

TEST_F(DualPaneWorkspaceViewTest, TheToolbarOffersItsFourActionsInOrder)
{
    showWindow();
    struct Expected {
        const char* actionName;
        const char* titleKey;
        const char* help;
    };
    // Listed in toolbar order, since the index is also the expected position. The last help text
    // says Hide because the drawer is open when the app starts.
    const Expected expected[] = {
        {"addConnectionAction", "sidebar.add_connection", "Add a new S3, R2, WebDAV, or SFTP connection bookmark"},
        {"syncAction", "toolbar.sync_preview", "Preview and sync differences between Left and Right panes"},
        {"chestAction", "toolbar.chest_backup",
         "Export or import AES-256-GCM encrypted bookmark chests and batch presets"},
        {"transferDrawerAction", "toolbar.transfer_queue", "Hide Transfer Queue Drawer"},
    };
    const auto* toolbar = test::namedChild<QToolBar>(window(), "workspaceToolbar");
    ASSERT_NE(toolbar, nullptr);
    for (int index = 0; index < 4; ++index) {
        const auto* action = test::namedChild<QAction>(window(), expected[index].actionName);
        ASSERT_NE(action, nullptr);
        // value() gives a null pointer past the end of the list, so a missing action fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(toolbar->actions().value(index), action) << expected[index].actionName;
        EXPECT_EQ(action->text(), uiText(expected[index].titleKey));
        // The comparison above would also pass if uiText() merely handed the key back, so the text
        // must differ from its key.
        EXPECT_NE(action->text(), QString::fromLatin1(expected[index].titleKey)) << "no display text";
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(expected[index].help));
        EXPECT_FALSE(action->icon().isNull()) << index;
    }
}

TEST_F(DualPaneWorkspaceViewTest, TheDrawerToggleFollowsTheFlagAndANewTransferOpensItAgain)
{
    showWindow();
    auto* toggle = test::namedChild<QAction>(window(), "transferDrawerAction");
    ASSERT_TRUE(appState().isTransferDrawerExpanded());
    // QIcon has no equality operator, so the cache key is kept to tell later whether the icon was
    // replaced.
    const auto openIcon = toggle->icon().cacheKey();

    toggle->trigger();
    EXPECT_FALSE(appState().isTransferDrawerExpanded());
    EXPECT_FALSE(test::namedChild<QWidget>(window(), "drawerPlace")->isVisible());
    EXPECT_EQ(toggle->toolTip(), "Show Transfer Queue Drawer");
    EXPECT_NE(toggle->icon().cacheKey(), openIcon);

    // A copy between the demo panes starts a transfer, which opens the drawer.
    const auto& items = appState().leftPane().items();
    // Takes the first real file, since folders and the parent row may come before it in the list.
    const auto file = std::find_if(items.begin(), items.end(), [](const StorageItem& item) {
        return !item.isDirectory() && !item.isParentDirectory();
    });
    ASSERT_NE(file, items.end());
    appState().transferItem(*file, PaneSide::left, PaneSide::right);
    // Checked without waiting: the drawer has to open within the transferItem() call itself, not
    // when the transfer ends.
    EXPECT_TRUE(appState().isTransferDrawerExpanded());
    EXPECT_TRUE(test::namedChild<QWidget>(window(), "drawerPlace")->isVisible());
    EXPECT_EQ(toggle->toolTip(), "Hide Transfer Queue Drawer");
    // Closing and opening once more shows that the action still follows the flag after the
    // transfer, and not the action, had changed it.
    toggle->trigger();
    toggle->trigger();
    EXPECT_TRUE(test::namedChild<QWidget>(window(), "drawerPlace")->isVisible());
}

TEST_F(DualPaneWorkspaceViewTest, RefreshReloadsBothPanesAtTheirFoldersWithCtrlRAndF5)
{
    showWindow();
    const auto leftBookmark = appState().leftPane().selectedBookmarkID();
    const auto rightBookmark = appState().rightPane().selectedBookmarkID();
    // Moves the left pane into a subfolder first, so a refresh that fell back to the starting
    // folder would be noticed.
    QCoro::waitFor(appState().navigate(PaneSide::left, "/specs/"));
    ASSERT_EQ(appState().leftPane().currentPath(), "/specs/");
    const auto rightPath = appState().rightPane().currentPath();

    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_R), QKeySequence(Qt::Key_F5)}) {
        // New spies for each shortcut start counting at zero. They are connected before the key
        // press because a load can begin and end inside it.
        QSignalSpy leftLoads(&appState().leftPane(), &PaneState::isLoadingChanged);
        QSignalSpy rightLoads(&appState().rightPane(), &PaneState::isLoadingChanged);
        QTest::keySequence(&window(), keys);
        waitForPanes();
        // Each pane went loading and back (a demo listing may end before the key press returns).
        EXPECT_GE(leftLoads.count(), 2) << keys.toString().toStdString();
        EXPECT_GE(rightLoads.count(), 2) << keys.toString().toStdString();
        EXPECT_EQ(appState().leftPane().currentPath(), "/specs/");
        EXPECT_EQ(appState().rightPane().currentPath(), rightPath);
        EXPECT_EQ(appState().leftPane().selectedBookmarkID(), leftBookmark);
        EXPECT_EQ(appState().rightPane().selectedBookmarkID(), rightBookmark);
    }
}

TEST_F(DualPaneWorkspaceViewTest, TheUsageCheckboxShowsAndWritesTheStoredSetting)
{
    // Removed before start(), so the app finds no stored choice and has to fall back on its
    // default.
    defaults.settings().remove(AnonymousTelemetry::telemetryEnabledKey);
    start();
    auto* usage = test::namedChild<QAction>(window(), "usageStatsAction");
    EXPECT_TRUE(usage->isCheckable());
    EXPECT_TRUE(usage->isChecked()) << "no stored setting reads as on";

    usage->trigger();
    // Both the running service and the stored value are checked, since a change that reached only
    // one of them would be lost or come too late.
    EXPECT_FALSE(app->telemetry().isEnabled());
    EXPECT_EQ(defaults.settings().value(AnonymousTelemetry::telemetryEnabledKey).toBool(), false);
    usage->trigger();
    EXPECT_TRUE(app->telemetry().isEnabled());
    EXPECT_EQ(defaults.settings().value(AnonymousTelemetry::telemetryEnabledKey).toBool(), true);

    // The first app is destroyed before the setting is written, so the second has the stored value
    // to go by and nothing from the earlier toggles.
    app.reset();
    defaults.settings().setValue(AnonymousTelemetry::telemetryEnabledKey, false);
    start();
    EXPECT_FALSE(test::namedChild<QAction>(window(), "usageStatsAction")->isChecked());
}

TEST_F(DualPaneWorkspaceViewTest, TheFirstShowSendsTheLaunchEventAndRunsTheSilentCheckAtOnce)
{
    // Gives the same reply to any request. The length is computed from the body, so the text can
    // be edited without breaking the response.
    test::TinyHttpServer feed([](const test::TinyHttpServer::Request&, const std::atomic<bool>&) {
        const std::string body = R"({"version": "0.0.1", "dmgUrl": "https://example.com/q.dmg"})";
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    test::TinyHttpServer events([](const test::TinyHttpServer::Request&, const std::atomic<bool>&) {
        return std::string("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    // The second round turns usage events off and shows that this silences the launch event while
    // the update check still runs.
    for (const bool usageEvents : {true, false}) {
        app.reset();
        defaults.settings().setValue(AnonymousTelemetry::telemetryEnabledKey, usageEvents);
        // Clears the time an earlier check may have stored, so the second round does not depend on
        // the first.
        defaults.settings().remove(UpdateChecker::lastUpdateCheckKey);
        defaults.settings().setValue(UpdateChecker::feedURLKey, QString::fromStdString(feed.url("/appcast.json")));
        defaults.settings().setValue(AnonymousTelemetry::endpointKey, QString::fromStdString(events.url("/api/event")));
        // The servers outlive both rounds and keep their request lists, so each round counts from
        // where the last one ended.
        const auto feedBefore = feed.requests().size();
        const auto eventsBefore = events.requests().size();
        start();
        // Connected after start() and before show(), because the loads to be seen begin with the
        // first show.
        QSignalSpy leftLoads(&appState().leftPane(), &PaneState::isLoadingChanged);
        QSignalSpy rightLoads(&appState().rightPane(), &PaneState::isLoadingChanged);
        window().show();
        // The check and both pane loads start with the window, none waiting for another.
        EXPECT_TRUE(app->updateChecker().isChecking());
        EXPECT_GE(leftLoads.count(), 1);
        EXPECT_GE(rightLoads.count(), 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return feed.requests().size() == feedBefore + 1; }, 5000));
        if (usageEvents) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return events.requests().size() == eventsBefore + 1; }, 5000));
            EXPECT_NE(events.requests().back().body.find(R"("event":"launch")"), std::string::npos)
                << events.requests().back().body;
        } else {
            // An event that must not come cannot be waited for, so a fixed pause gives a wrongly
            // sent one time to arrive.
            QTest::qWait(200);
            EXPECT_EQ(events.requests().size(), eventsBefore);
        }
        // Lets the check finish before the next round destroys the app.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->updateChecker().isChecking(); }, 5000));
    }
}

TEST_F(DualPaneWorkspaceViewTest, EachToolbarAndMenuSheetIsPresentedOneAtATime)
{
    showWindow();
    test::namedChild<QAction>(window(), "syncAction")->trigger();
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::folderSync);
    auto* sheet = window().presentedSheet();
    // Window modality blocks input to the parent window but not to other windows of the
    // application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->isVisible());

    // The more-tools flag waits while another sheet is up, then comes next.
    test::namedChild<QAction>(window(), "moreToolsAction")->trigger();
    EXPECT_EQ(window().presentedSheet(), sheet);
    // Closing the sheet clears its flag and brings up the waiting one within the same call, as the
    // next checks run without an event loop in between.
    sheet->reject();
    EXPECT_FALSE(window().showingSyncSheet());
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::moreTools);
    auto* moreTools = window().presentedSheet();
    test::namedChild<QAction>(window(), "moreToolsAction")->trigger();
    EXPECT_EQ(window().presentedSheet(), moreTools) << "a second request presents nothing more";
    // QDialog treats Escape as reject(), so this covers closing by keyboard. The flag has to be
    // cleared along with the sheet.
    QTest::keyClick(moreTools, Qt::Key_Escape);
    EXPECT_FALSE(appState().showMoreTools());
    EXPECT_EQ(window().presentedSheet(), nullptr);

    test::namedChild<QAction>(window(), "chestAction")->trigger();
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::chest);
    window().presentedSheet()->reject();
    EXPECT_FALSE(window().showingChestSheet());
    test::namedChild<QAction>(window(), "privacyStatementAction")->trigger();
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::privacyPolicy);
    window().presentedSheet()->reject();
    EXPECT_EQ(window().presentedSheet(), nullptr);
}

TEST_F(DualPaneWorkspaceViewTest, TheToolbarEditorIsAlwaysANewBookmark)
{
    showWindow();
    // Editing an existing bookmark first leaves something to go stale: if it were kept, the
    // toolbar action below would open the editor on it.
    window().openBookmarkEditor(appState().bookmarks().front());
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    EXPECT_EQ(window().editingBookmark(), appState().bookmarks().front());
    window().presentedSheet()->reject();
    EXPECT_FALSE(window().showingBookmarkEditor());

    test::namedChild<QAction>(window(), "addConnectionAction")->trigger();
    EXPECT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::bookmarkEditor);
    EXPECT_FALSE(window().editingBookmark().has_value());
    window().presentedSheet()->reject();
}

TEST_F(DualPaneWorkspaceViewTest, APresignRequestIsKnownByItsPaneAndItem)
{
    showWindow();
    const auto file = fileNamed("/report.pdf");
    // The id is the side, a hyphen and the item's id. The extra parentheses keep the comma inside
    // the braces from being read as a macro argument separator.
    EXPECT_EQ((PresignRequest{file, PaneSide::left}.id()), "left-/report.pdf");
    EXPECT_EQ((PresignRequest{file, PaneSide::right}.id()), "right-/report.pdf");

    window().setPresignTarget(PresignRequest{file, PaneSide::right});
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::presignedLink);
    auto* first = window().presentedSheet();
    // The same file from the other pane is another request: a new sheet.
    window().setPresignTarget(PresignRequest{file, PaneSide::left});
    ASSERT_EQ(window().presentedSheetKind(), DualPaneWorkspaceView::Sheet::presignedLink);
    EXPECT_NE(window().presentedSheet(), first);
    ASSERT_TRUE(window().presignTarget().has_value());
    EXPECT_EQ(window().presignTarget()->id(), "left-/report.pdf");

    window().presentedSheet()->reject();
    EXPECT_FALSE(window().presignTarget().has_value());
    // Name and path equal those of the first file, so the id left-/other.pdf below can come from
    // the item's id alone.
    const auto second = fileNamed("/other.pdf");
    window().setPresignTarget(PresignRequest{second, PaneSide::left});
    EXPECT_EQ(window().presignTarget()->id(), "left-/other.pdf");
    window().presentedSheet()->reject();
}

TEST_F(DualPaneWorkspaceViewTest, TheSshImportAlertShowsItsTextOnceAndClearsOnOK)
{
    showWindow();
    window().setImportAlertMessage(QStringLiteral("Imported 3 SFTP host bookmark(s) from config."));
    auto* alert = window().presentedImportAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "SSH Config Import");
    EXPECT_EQ(alert->informativeText(), "Imported 3 SFTP host bookmark(s) from config.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    // Uses the button rather than closing the alert in code, so that the message is cleared
    // through the user's own path.
    alert->buttons().front()->click();
    QApplication::processEvents();
    EXPECT_FALSE(window().importAlertMessage().has_value());
    EXPECT_EQ(window().presentedImportAlert(), nullptr);
    // A message that was hidden but not cleared could raise the alert again from a later event, so
    // the state is checked once more after a pause.
    QTest::qWait(50);
    EXPECT_EQ(window().presentedImportAlert(), nullptr) << "it does not come back";
}

TEST_F(DualPaneWorkspaceViewTest, NoTextOnScreenIsAKeyOrAMacWord)
{
    showWindow();
    EXPECT_EQ(test::untranslatedTexts(&window()), QStringList());
    QStringList menuTexts;
    // findChildren() searches the whole tree below the window, so submenus are included.
    for (const auto* menu : window().findChildren<QMenu*>()) {
        for (const auto* action : menu->actions()) {
            menuTexts << action->text();
        }
    }
    EXPECT_TRUE(menuTexts.contains("More Free Tools…")) << menuTexts.join(", ").toStdString();
    EXPECT_TRUE(menuTexts.contains("Refresh Both Panes"));
    EXPECT_FALSE(menuTexts.contains("New Window"));
    test::grabInBothPalettes(&window(), "window");
}

// Quitting must not wait for a server that never answers.
TEST_F(DualPaneWorkspaceViewTest, QuittingIsPromptWhileARequestHangsOnASilentServer)
{
    // Holds each request open until the server is told to stop. Checking the flag every 10 ms lets
    // the handler end soon after that, so the server can shut down when the test is over.
    test::TinyHttpServer silent([](const test::TinyHttpServer::Request&, const std::atomic<bool>& stopping) {
        while (!stopping.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    });
    const ConnectionBookmark hanging = test::BookmarkBuilder(StorageProtocol::minIO)
                                           .name("Silent")
                                           .endpoint(silent.url("/"))
                                           .bucket("bucket")
                                           .region("us-east-1")
                                           .user("key")
                                           .usePathStyle(true)
                                           .createdAt(1000);
    Json array = Json::array({hanging.toJson(JsonDateEncoding::secondsSinceReferenceDate),
                              hanging.toJson(JsonDateEncoding::secondsSinceReferenceDate)});
    // The second entry is a copy of the first, and a new id keeps the two bookmarks apart.
    array[1]["id"] = Uuid::generate().uuidString();
    // Stored before start(), so the app comes up with the silent store as its bookmarks.
    defaults.settings().setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));

    // Replaces the usual choice of client with an S3 client and a fixed secret, leaving the
    // keychain unused.
    start([](const ConnectionBookmark& bookmark, const KeychainService&) -> std::shared_ptr<const StorageClient> {
        return std::make_shared<S3Client>(bookmark, "secret");
    });
    window().show();
    // Waits until both requests have reached the server, so that loads are really hanging when the
    // quit is timed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.requests().size() >= 2; }, 5000));
    const auto& items = appState().leftPane().items();
    (void)items;
    // A copy of a file from the silent store hangs as well.
    const StorageItem stuck(std::nullopt, "big.bin", "/big.bin", false, false, 10, std::nullopt, std::nullopt,
                            std::nullopt);
    // The file need not exist, since the server does not answer. What counts is a third request
    // left open by a transfer.
    appState().transferItem(stuck, PaneSide::left, PaneSide::right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.requests().size() >= 3; }, 5000));

    // A steady clock is not affected by changes to the system time, so the measured span can be
    // relied on.
    const auto started = std::chrono::steady_clock::now();
    test::namedChild<QAction>(window(), "quitAction")->trigger();
    QApplication::processEvents();
    // Destroying the app belongs to the timed span: a destructor that waited for the open requests
    // would exceed the limit, because the server holds them until after this test body.
    app.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1));
}

} // namespace
} // namespace quillmark
