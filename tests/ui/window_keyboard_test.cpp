/*
 * Drives the workspace window with synthetic key events and checks where the focus goes, which
 * menus and sheets open and what the application state becomes. The fixture shows and activates
 * the window and waits until both panes have loaded. Free functions then walk the Tab chain and
 * compare the positions of neighbouring stops. The tests give a widget or table row the focus,
 * send keys to it or to the open popup, and poll for the effect while the event loop runs. Cases
 * in a loop share one window, so each menu or sheet is closed again before the next case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QCoroTask>
#include <QToolButton>

#include "support/ui/named_child.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/view_parts.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/breadcrumb_bar.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/presign_request.hpp"
#include "window/row_actions_delegate.hpp"
#include "window/sidebar_view.hpp"
#include "window/transfer_queue_view.hpp"
#include "widgets/ui_text.hpp"
#include "workspace/app_state.hpp"
#include "workspace/pane_state.hpp"

namespace quillmark {
namespace {

// The whole window on the demo bookmarks, driven by key events alone.
class WindowKeyboardTest : public test::WorkspaceWindowTest {
protected:
    // The order matters: a window has to be shown before it can become active, and
    // QApplication::focusWidget() gives a widget only while one of the application's windows is
    // active. Waiting for the panes comes last, so a test can look up rows by name at once.
    void SetUp() override
    {
        start();
        window().show();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        waitForPanes();
    }
    void waitForPanes()
    {
        // Both panes have to be idle in the same check. qWaitFor runs the event loop between
        // checks, which lets pending loads finish. A failed ASSERT ends this helper, not the test
        // that called it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !appState().leftPane().isLoading() && !appState().rightPane().isLoading(); }, 5000));
    }

    // Null while no widget of the application has the focus, so press() checks it first.
    static QWidget* focused() { return QApplication::focusWidget(); }
    // The key goes to whatever has the focus at that moment, not to a widget the test names, so a
    // wrongly placed focus shows up as a missing effect.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), key, modifiers);
    }
    SidebarView& sidebar() { return *test::namedChild<SidebarView>(window(), "sidebar"); }
    // Both panes hold a table with the same object name, so the search starts inside the pane of
    // the given side, not at the window.
    FileTableView& table(PaneSide side)
    {
        return *test::namedChild<FileTableView>(*test::filePaneOf(window(), side), "fileTable");
    }
    // Gives the position in the displayed list, where a ".." row counts too, or -1 if no row has
    // the name. The tests also poll it to see a row appear (>= 0) or vanish (< 0).
    int rowOf(PaneSide side, const std::string& name)
    {
        const auto& pane = appState().pane(side);
        for (std::size_t row = 0; row < pane.displayItemCount(); ++row) {
            if (pane.displayItemAt(row).name() == name) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }
    // Moves the table's selection to a row with the arrow keys.
    void goToRow(PaneSide side, int row)
    {
        // Ctrl+Home gives a known start at row 0, so the number of Down presses equals the row:
        // row 3 takes three, row 0 none.
        table(side).setFocus(Qt::TabFocusReason);
        press(Qt::Key_Home, Qt::ControlModifier);
        for (int step = 0; step < row; ++step) {
            press(Qt::Key_Down);
        }

        // Also catches a name that rowOf() did not find: with -1 no Down is pressed, the current
        // row stays 0, and 0 differs from -1.
        ASSERT_EQ(table(side).currentIndex().row(), row);
    }
    // Null when no popup is open, and also when the open popup is not a QMenu.
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static QStringList textsOf(const QMenu& menu)
    {
        QStringList texts;
        for (const auto* action : menu.actions()) {
            texts.append(action->text());
        }
        return texts;
    }
    // Takes the expected menu texts from the help keys of the row buttons, so a reworded help text
    // needs no change in the tests.
    static QStringList helpTexts(const std::vector<RowActionsDelegate::Action>& actions)
    {
        QStringList texts;
        for (const auto action : actions) {
            texts.append(uiText(RowActionsDelegate::helpKeyOf(action)));
        }
        return texts;
    }
};

// The view a widget belongs to: the sidebar, a pane or the drawer.
QWidget* viewOf(QWidget* widget, const std::vector<QWidget*>& views)
{
    // The widget is compared with the view itself as well, because isAncestorOf() is false for a
    // widget and itself.
    for (auto* view : views) {
        if (view == widget || view->isAncestorOf(widget)) {
            return view;
        }
    }
    // Null means that the widget lies outside all the given views, which expectReadingOrder()
    // reports as a failure.
    return nullptr;
}

// Each Tab stop of a view lies below the one before, or beside it to the right.
void expectReadingOrder(const std::vector<QWidget*>& order, const std::vector<QWidget*>& views, QWidget* window)
{
    // Works on pairs of neighbours, so it starts at the second stop; an order with a single stop
    // passes without a check.
    for (std::size_t stop = 1; stop < order.size(); ++stop) {
        auto* before = order[stop - 1];
        auto* after = order[stop];
        EXPECT_NE(viewOf(after, views), nullptr) << after->metaObject()->className();
        // Positions are compared inside one view only. A step from the sidebar into a pane may
        // jump back up to the top; the landmarks in the window test cover the order of the views.
        if (viewOf(before, views) != viewOf(after, views)) {
            continue;
        }
        // The stops can have different parents, so their own coordinates cannot be compared; both
        // are mapped into the same window first.
        const QRect a(before->mapTo(window, QPoint(0, 0)), before->size());
        const QRect b(after->mapTo(window, QPoint(0, 0)), after->size());
        // QRect::bottom() is top + height - 1, and two pixels of overlap are allowed. A stop at
        // top 100 with height 20 has its bottom at 119, so the next one counts as below from top
        // 117 on.
        const bool below = b.top() >= a.bottom() - 2;
        // Beside means that the two overlap vertically and the later one starts at the right edge
        // of the earlier one, again with two pixels to spare. With a right edge at 89, a left edge
        // of 87 passes and 86 fails.
        const bool beside = b.top() < a.bottom() && a.top() < b.bottom() && b.left() >= a.right() - 2;
        EXPECT_TRUE(below || beside) << stop << ": " << before->metaObject()->className() << " "
                                     << before->objectName().toStdString() << " then "
                                     << after->metaObject()->className() << " " << after->objectName().toStdString();
    }
}

// The Tab stops from the focused widget round to it again.
std::vector<QWidget*> tabStops()
{
    // Needs a focused widget on entry; it becomes the first stop and the mark that ends the walk.
    std::vector<QWidget*> order{QApplication::focusWidget()};
    // The limit ends the walk if Tab gets stuck or circles without passing the start again. The
    // focus is then not back on the first stop, which a caller can check.
    for (int presses = 0; presses < 80; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The start is not added a second time, and after a full round the focus is back where it
        // was.
        if (QApplication::focusWidget() == order.front()) {
            break;
        }
        order.push_back(QApplication::focusWidget());
    }
    return order;
}

// Checks the order in two ways: chosen landmarks must come one after another across the views, and
// neighbouring stops inside a view must follow their positions on screen.
TEST_F(WindowKeyboardTest, TabFollowsTheReadingOrderOfTheWindow)
{
    // A finished copy puts a row and an enabled button in the drawer.
    const auto file =
        appState().leftPane().displayItemAt(static_cast<std::size_t>(rowOf(PaneSide::left, "index.html")));
    appState().transferItem(file, PaneSide::left, PaneSide::right);
    // Tab skips disabled buttons, so the walk has to wait until the copy has finished and the
    // drawer's clear button can take the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return appState().transfers().front().status == TransferStatus::completed; }));
    waitForPanes();

    // Starting on the first landmark puts it at position 0, so the positions of the others can
    // rise without a wrap in between.
    test::openInSegmentOf(sidebar(), PaneSide::left)->setFocus(Qt::TabFocusReason);
    const auto order = tabStops();
    ASSERT_EQ(focused(), order.front()) << "Tab comes round to where it started";

    // Every view's parts come in the order of the views, left to right.
    const std::vector<QWidget*> views = {&sidebar(), test::filePaneOf(window(), PaneSide::left),
                                         test::filePaneOf(window(), PaneSide::right),
                                         test::namedChild<TransferQueueView>(window(), "transferDrawer")};
    const std::vector<QWidget*> landmarks = {
        test::openInSegmentOf(sidebar(), PaneSide::left),
        test::namedChild<QListView>(sidebar(), "sidebarBookmarks"),
        test::namedChild<QToolButton>(sidebar(), "addConnectionButton"),
        test::namedChild<QToolButton>(sidebar(), "moreToolsButton"),
        test::filePaneOf(window(), PaneSide::left)->findChild<QComboBox*>("connectionPicker"),
        &table(PaneSide::left),
        test::filePaneOf(window(), PaneSide::right)->findChild<QComboBox*>("connectionPicker"),
        &table(PaneSide::right),
        test::namedChild<QToolButton>(*test::namedChild<TransferQueueView>(window(), "transferDrawer"),
                                      "clearFinishedTransfers"),
        test::namedChild<QListView>(*test::namedChild<TransferQueueView>(window(), "transferDrawer"), "transferList"),
    };
    // Holds the position of the last landmark found. Positions must rise strictly, but other stops
    // may lie between them: 0, 3, 7 passes, 0, 7, 3 fails.
    std::size_t previous = 0;
    for (std::size_t landmark = 0; landmark < landmarks.size(); ++landmark) {
        const auto found = std::find(order.begin(), order.end(), landmarks[landmark]);
        ASSERT_NE(found, order.end()) << "Tab reaches landmark " << landmark;
        const auto position = static_cast<std::size_t>(found - order.begin());
        if (landmark > 0) {
            EXPECT_GT(position, previous) << "landmark " << landmark;
        }
        previous = position;
    }
    // Inside a view, each stop lies below the one before, or beside it to the right.
    expectReadingOrder(order, views, &window());
}

TEST_F(WindowKeyboardTest, TabFollowsTheReadingOrderOfEachSheet)
{
    // Needed by the presigned link sheet, whose request names a file and the side it is on.
    const auto file =
        appState().leftPane().displayItemAt(static_cast<std::size_t>(rowOf(PaneSide::left, "index.html")));
    // The functions capture the fixture and the file by reference and run only inside this test.
    // The names serve as trace text when a sheet fails.
    const std::vector<std::pair<const char*, std::function<void()>>> sheets = {
        {"bookmark editor", [&] { window().openBookmarkEditor(std::nullopt); }},
        {"folder sync", [&] { window().setShowingSyncSheet(true); }},
        {"chest", [&] { window().setShowingChestSheet(true); }},
        {"more tools", [&] { appState().setShowMoreTools(true); }},
        {"presigned link",
         [&] {
             window().setPresignTarget(PresignRequest{file, PaneSide::left});
         }},
        {"privacy", [&] { window().setShowingPrivacyPolicy(true); }},
    };
    for (const auto& [name, show] : sheets) {
        SCOPED_TRACE(name);
        show();
        auto* sheet = window().presentedSheet();
        ASSERT_NE(sheet, nullptr);
        // A sheet is waited for as a window of its own; until it is active, the focus may still be
        // in the main window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::qWait(50);
        ASSERT_NE(focused(), nullptr);
        // Tab stays within the window it starts in, so without this check the walk could list the
        // main window's stops instead of the sheet's.
        ASSERT_TRUE(sheet->isAncestorOf(focused()));
        const auto order = tabStops();
        EXPECT_GE(order.size(), 1u);
        // The stops read from the first one on, wrapping once at the end.
        const auto first = std::min_element(order.begin(), order.end(), [&](QWidget* a, QWidget* b) {
            // Orders by height first and uses x to break ties: a stop at y 40, x 200 comes before
            // one at y 60, x 10.
            const auto pa = a->mapTo(sheet, QPoint(0, 0));
            const auto pb = b->mapTo(sheet, QPoint(0, 0));
            return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
        });
        // Turns the round so that it begins at the topmost stop. If the focus starts on C and the
        // walk gives C, D, A, B, the reading order is A, B, C, D, and the jump from the bottom
        // back to the top is not taken for a wrong step.
        std::vector<QWidget*> reading(first, order.end());
        reading.insert(reading.end(), order.begin(), first);
        // The sheet is the only view, so each neighbouring pair is compared by position.
        expectReadingOrder(reading, {sheet}, sheet);
        // The sheet has to be gone before the next round, or presentedSheet() could still return
        // this one.
        QTest::keyClick(focused(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 2000));
    }
}

// The steps build on each other: each starts from the current row, the chosen segment and the
// opened bookmarks that the ones before it left, so they cannot be reordered freely.
TEST_F(WindowKeyboardTest, TheSidebarOpensTheCurrentBookmarkInTheChosenPaneWithReturnOrSpace)
{
    const auto& bookmarks = appState().bookmarks();
    ASSERT_GE(bookmarks.size(), 3u);
    const auto shownIn = [&](PaneSide side) { return appState().pane(side).selectedBookmarkID(); };
    auto* list = test::namedChild<QListView>(sidebar(), "sidebarBookmarks");
    auto* left = test::openInSegmentOf(sidebar(), PaneSide::left);
    auto* right = test::openInSegmentOf(sidebar(), PaneSide::right);

    // One key sent to one widget, with the condition that must hold within two seconds after it.
    struct Step {
        QWidget* target;
        Qt::Key key;
        std::function<bool()> effect;
        const char* what;
    };
    // Traced through: End goes to row 2 and Return opens bookmark 2 on the left; Up goes to row 1
    // and opens nothing until Space does. Right on the segment then aims at the right pane, so
    // Home and Enter open bookmark 0 there. The last two steps aim back at the left pane.
    const std::vector<Step> steps = {
        {list, Qt::Key_Down, [&] { return list->currentIndex().row() == 0 || list->currentIndex().row() == 1; },
         "the arrows move the current row"},
        {list, Qt::Key_End, [&] { return list->currentIndex().row() == 2; }, "End goes to the last row"},
        {list, Qt::Key_Return, [&] { return shownIn(PaneSide::left) == bookmarks[2].id; },
         "Return opens it in the left pane"},
        {list, Qt::Key_Up, [&] { return shownIn(PaneSide::left) == bookmarks[2].id; }, "moving opens nothing"},
        {list, Qt::Key_Space, [&] { return shownIn(PaneSide::left) == bookmarks[1].id; }, "Space opens it too"},
        {left, Qt::Key_Right,
         [&] { return right->hasFocus() && window().activeTargetSideForSidebar() == PaneSide::right; },
         "the arrow picks the other segment"},
        {list, Qt::Key_Home, [&] { return list->currentIndex().row() == 0; }, "back on the first row"},
        {list, Qt::Key_Enter, [&] { return shownIn(PaneSide::right) == bookmarks[0].id; },
         "now it opens in the right pane"},
        {right, Qt::Key_Left,
         [&] { return left->hasFocus() && window().activeTargetSideForSidebar() == PaneSide::left; },
         "and back to the left"},
        {left, Qt::Key_Space, [&] { return window().activeTargetSideForSidebar() == PaneSide::left; },
         "Space on the chosen segment keeps it"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // After an arrow on the segments the other segment already has the focus, so it is set
        // only where the step's widget lacks it.
        if (!step.target->hasFocus()) {
            step.target->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(step.target, step.key);
        EXPECT_TRUE(QTest::qWaitFor(step.effect, 2000));
        // Opening a bookmark loads a pane, and the next key should meet a settled window.
        waitForPanes();
    }
}

TEST_F(WindowKeyboardTest, TheMenuKeyOnABookmarkOpensItsContextMenu)
{
    auto* list = test::namedChild<QListView>(sidebar(), "sidebarBookmarks");
    list->setFocus(Qt::TabFocusReason);
    press(Qt::Key_End);
    // End has made the last bookmark current, so this is the one the menu acts on.
    const auto last = appState().bookmarks().back();
    // Both ways of asking for a context menu by key must give the same menu.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers{}},
                                         std::pair{Qt::Key_F10, Qt::KeyboardModifiers{Qt::ShiftModifier}}}) {
        press(key, modifiers);
        auto* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(textsOf(*menu).first(), "Open in Left Pane");
        QTest::keyClick(menu, Qt::Key_Escape);
        // A menu that is still closing would be taken for the new one in the next round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openMenu() == nullptr; }, 2000));
    }
    // The second item opens the current bookmark in the right pane.
    press(Qt::Key_Menu);
    // In a freshly opened menu the first Down picks the first item, so the second item takes two.
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QTest::keyClick(openMenu(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return appState().rightPane().selectedBookmarkID() == last.id; }, 2000));
}

TEST_F(WindowKeyboardTest, TheMenuKeyOffersExactlyTheSelectedRowsButtons)
{
    // The expected buttons below include the presign action, which rests on this being available;
    // without it the cases would fail for another reason.
    const auto presign = table(PaneSide::left).rowActions()->presignAvailable();
    ASSERT_TRUE(presign) << "the demo sandbox makes presigned links";
    using Action = RowActionsDelegate::Action;
    // The buttons are listed in menu order, and an empty list means that no menu may open.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<Action> buttons;
    } cases[] = {
        {"index.html", Qt::Key_Menu, {}, {Action::transfer, Action::presign, Action::download, Action::trash}},
        {"index.html",
         Qt::Key_F10,
         Qt::ShiftModifier,
         {Action::transfer, Action::presign, Action::download, Action::trash}},
        {"media", Qt::Key_Menu, {}, {Action::trash}},
        {"media", Qt::Key_F10, Qt::ShiftModifier, {Action::trash}},
        {"index.html", Qt::Key_F10, {}, {}}, // F10 alone is no menu key
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.name) + " " + QKeySequence(row.key | row.modifiers).toString().toStdString());
        goToRow(PaneSide::left, rowOf(PaneSide::left, row.name));
        press(row.key, row.modifiers);
        auto* menu = openMenu();
        if (row.buttons.empty()) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        // Compares whole lists, so a missing, extra or misplaced item fails. For "media" the menu
        // must hold a single text, that of the trash action.
        EXPECT_EQ(textsOf(*menu), helpTexts(row.buttons));
        for (const auto* action : menu->actions()) {
            EXPECT_FALSE(action->icon().isNull());
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return openMenu() == nullptr; }, 2000));
        EXPECT_TRUE(table(PaneSide::left).hasFocus()) << "Escape gives the focus back to the table";
    }
}

TEST_F(WindowKeyboardTest, ReturnOpensAFolderAndItsParentRowHasNoMenu)
{
    // The ".." row has no buttons, so no menu.
    goToRow(PaneSide::left, rowOf(PaneSide::left, "media"));
    press(Qt::Key_Return);
    waitForPanes();
    // A ".." row at the top shows that the folder's own listing has arrived, which an idle pane
    // alone does not tell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::left, "..") == 0; }, 5000));
    EXPECT_TRUE(table(PaneSide::left).hasFocus()) << "the opened folder's table keeps the focus";
    goToRow(PaneSide::left, 0);
    press(Qt::Key_Menu);
    EXPECT_EQ(openMenu(), nullptr);
}

TEST_F(WindowKeyboardTest, AMenuItemWorksItsButtonWithKeysAlone)
{
    // A folder of the test's own to delete: the demo sandbox lives as long as the process.
    QCoro::waitFor(appState().createFolder("keyboard-scratch", PaneSide::left));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::left, "keyboard-scratch") >= 0; }, 5000));
    // Both counts are taken after the new folder is listed, so deleting it must bring the rows to
    // exactly one less than rowsBefore.
    const auto transfersBefore = appState().transfers().size();
    const auto rowsBefore = appState().leftPane().displayItemCount();
    // Each step: the row, the key that opens its menu, how many times Down
    // picks the item before Return, and what the button did.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int downs;
        std::function<bool()> effect;
        const char* what;
    } steps[] = {
        {"manifest.json",
         Qt::Key_Menu,
         {},
         1,
         [&] {
             // The new transfer is expected at the front of the list, and exactly one may have
             // been added.
             return appState().transfers().size() == transfersBefore + 1 &&
                    appState().transfers().front().fileName == "manifest.json";
         },
         "the first item copies to the other pane"},
        {"manifest.json", Qt::Key_F10, Qt::ShiftModifier, 2,
         [&] { return window().presentedSheetKind() == DualPaneWorkspaceView::Sheet::presignedLink; },
         "the second opens the presigned link sheet"},
        {"keyboard-scratch",
         Qt::Key_Menu,
         {},
         1,
         [&] {
             // The row count is checked along with the name, so that deleting more than this
             // folder would fail.
             return rowOf(PaneSide::left, "keyboard-scratch") < 0 &&
                    appState().leftPane().displayItemCount() == rowsBefore - 1;
         },
         "a folder's only item deletes it at once"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The row is looked up anew for each step, since a deletion or reload can move it.
        goToRow(PaneSide::left, rowOf(PaneSide::left, step.name));
        press(step.key, step.modifiers);
        ASSERT_NE(openMenu(), nullptr);
        for (int down = 0; down < step.downs; ++down) {
            QTest::keyClick(openMenu(), Qt::Key_Down);
        }
        QTest::keyClick(openMenu(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(step.effect, 5000));
        // The presigned link step leaves its sheet open; it is closed here so that the next step
        // can work in the table again.
        if (auto* sheet = window().presentedSheet()) {
            QTest::keyClick(sheet, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return window().presentedSheet() == nullptr; }, 2000));
        }
    }
}

TEST_F(WindowKeyboardTest, FocusShowsOnEveryPartTheKeyboardReaches)
{
    // The same part grabbed with and without the keyboard's focus must differ.
    goToRow(PaneSide::left, rowOf(PaneSide::left, "index.html"));
    struct Part {
        QWidget* widget;
        const char* name;
    };
    // The table on the right is left out on purpose of the loop below: it takes the focus while a
    // part is grabbed without it.
    const std::vector<Part> parts = {
        {test::openInSegmentOf(sidebar(), PaneSide::left), "open-in-chosen"},
        {test::openInSegmentOf(sidebar(), PaneSide::right), "open-in-other"},
        {test::namedChild<QListView>(sidebar(), "sidebarBookmarks"), "sidebar-list"},
        {test::namedChild<QToolButton>(sidebar(), "addConnectionButton"), "quick-action"},
        {&table(PaneSide::left), "file-table"},
        {test::namedChild<QToolButton>(*test::filePaneOf(window(), PaneSide::left), "uploadButton"),
         "pane-header-button"},
        {test::namedChild<BreadcrumbBar>(*test::filePaneOf(window(), PaneSide::left), "breadcrumbBar")
             ->crumbButtons()
             .front(),
         "crumb"},
    };
    for (const auto& part : parts) {
        SCOPED_TRACE(part.name);
        // The Tab reason marks the focus as coming from the keyboard, and a style may draw its
        // focus mark for that case only.
        part.widget->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(part.widget->hasFocus());
        const auto withFocus = part.widget->grab().toImage();
        // Moving the focus to another widget keeps the window active, so the two images differ by
        // the focus and not by an inactive window's colours.
        test::namedChild<FileTableView>(*test::filePaneOf(window(), PaneSide::right), "fileTable")
            ->setFocus(Qt::TabFocusReason);
        const auto without = part.widget->grab().toImage();
        EXPECT_NE(withFocus, without);
    }
    // The rest takes pictures of three focus states in both palettes and makes no comparison here.
    // The table still has the row picked at the start as its current one.
    test::namedChild<QListView>(sidebar(), "sidebarBookmarks")->setFocus(Qt::TabFocusReason);
    test::grabInBothPalettes(&window(), "window-focus-sidebar-list");
    test::openInSegmentOf(sidebar(), PaneSide::left)->setFocus(Qt::TabFocusReason);
    test::grabInBothPalettes(&sidebar(), "sidebar-focus-open-in");
    table(PaneSide::left).setFocus(Qt::TabFocusReason);
    test::grabInBothPalettes(test::filePaneOf(window(), PaneSide::left), "pane-focus-table-row");
}

} // namespace
} // namespace quillmark
