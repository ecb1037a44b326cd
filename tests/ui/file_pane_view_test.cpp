/*
 * Drives two real file panes over a running application object with simulated clicks, keys, drops
 * and header presses, then checks the view, the pane state behind it and the files on disk. The
 * fixture writes bookmarks into temporary settings, builds the app from them and shows a left and
 * a right view, so a test must put its files and bookmarks in place and call a start method before
 * it touches a pane. Control mostly runs from a widget event to the pane state and back to the
 * view. Paths and transfer rows usually change within the event itself, while listings, copies and
 * deletions finish later and have to be waited for.
 */
#include "window/connection_picker.hpp"
#include "window/file_pane_view.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <QCoroTask>

#include "storage/demo_sandbox_data.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/local_folder_bookmark.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "support/temporary_folder.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/breadcrumb_bar.hpp"
#include "window/busy_indicator.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/new_folder_dialog.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

using Action = RowActionsDelegate::Action;
using ListState = FilePaneView::ListState;

// Builds an item without touching a disk. The path is derived from the name: "Photos" as a folder
// becomes "/Photos/" with size 0 and no date, while "notes.txt" becomes "/notes.txt" with 1234
// bytes and a fixed date, so that the rows look the same in every run.
StorageItem fileItem(const std::string& name, bool folder = false)
{
    return StorageItem(std::nullopt, name, "/" + name + (folder ? "/" : ""), folder, false, folder ? 0 : 1234,
                       folder ? std::nullopt : std::optional(Date::fromTimeIntervalSince1970(1.7e9)), std::nullopt,
                       std::nullopt);
}

// Two panes over a real workspace: the left one on a local folder, the right
// one on a second local folder or the demo sandbox; the file panels answer
// from the test.
class FilePaneViewTest : public ::testing::Test {
protected:
    // The bookmarks go into the settings as JSON before the app is built, because the app is to
    // start with them. Their order matters: the left pane opens on the first and the right pane on
    // the second. Nothing here waits for a listing, so tests call load when they need rows.
    void start(std::vector<ConnectionBookmark> bookmarks, const KeychainService* keys = nullptr)
    {
        Json array = Json::array();
        for (const auto& bookmark : bookmarks) {
            array.push_back(bookmark.toJson(JsonDateEncoding::secondsSinceReferenceDate));
        }
        auto& settings = defaults.settings();
        settings.setValue(AppState::bookmarksKey, QByteArray::fromStdString(array.dump()));
        test::quietLaunch(settings);
        app = std::make_unique<QuillmarkApp>(settings, keys != nullptr ? *keys : keychain, &dialogs);
        // The left view is pushed first and the right one second, and view() relies on exactly
        // that order when it picks index 0 or 1.
        for (const auto side : {PaneSide::left, PaneSide::right}) {
            auto view = std::make_unique<FilePaneView>(app->environment(), side);
            // Requests from both views end up in the same vector, so a test can see what was asked
            // for without any window acting on it.
            QObject::connect(view.get(), &FilePaneView::presignRequested,
                             [this](const StorageItem& item) { presigned.push_back(item); });
            // The views have to be shown, since a child's isVisible() is false while its parent is
            // hidden and the simulated clicks need laid-out cells. The fixed size keeps cell
            // positions and screenshots steady.
            view->resize(560, 420);
            view->show();
            views.push_back(std::move(view));
        }
    }

    // The usual set-up: "Disk" on the left and "Other" on the right, both on temporary folders.
    // Tests that need another right side fill the bookmarks themselves and call start directly.
    void startOnDisks()
    {
        disk = test::localFolderBookmark("Disk", leftRoot.path());
        other = test::localFolderBookmark("Other", rightRoot.path());
        start({disk, other});
    }

    AppState& state() { return app->appState(); }
    PaneState& paneState(PaneSide side) { return state().pane(side); }
    FilePaneView& view(PaneSide side) { return *views[side == PaneSide::left ? 0 : 1]; }
    FileTableView& table(PaneSide side) { return *test::namedChild<FileTableView>(view(side), "fileTable"); }
    // Starts a refresh and runs the event loop until that refresh is done, so the rows can be
    // checked on the next line.
    void load(PaneSide side) { QCoro::waitFor(state().refreshPane(side)); }
    // Starts nothing: it waits for a load that a click or key has already set off, and gives up
    // after ten seconds. If the pane is not loading it returns true at once, so the triggering
    // action must come first.
    bool waitUntilLoaded(PaneSide side)
    {
        return QTest::qWaitFor([&] { return !paneState(side).isLoading(); }, 10000);
    }
    // Searches the displayed items, which are already filtered and sorted, so the result is also
    // the row in the table model. It gives -1 when the name is not shown; some tests wait for just
    // that to see a row disappear.
    int rowOf(PaneSide side, const std::string& name)
    {
        const auto& pane = paneState(side);
        for (std::size_t row = 0; row < pane.displayItemCount(); ++row) {
            if (pane.displayItemAt(row).name() == name) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }
    // The point is in viewport coordinates, which is why the clicks below go to the viewport and
    // not to the table itself. The row must exist: a -1 from rowOf names no cell.
    QPoint cellCentre(PaneSide side, int row, int column)
    {
        return table(side).visualRect(table(side).model()->index(row, column)).center();
    }
    // Clicks the size cell, which lies clear of the action buttons, so the click selects the row
    // and sets off nothing else.
    void select(PaneSide side, const std::string& name)
    {
        QTest::mouseClick(table(side).viewport(), Qt::LeftButton, {},
                          cellCentre(side, rowOf(side, name), FileTableModel::sizeColumn));
    }
    // A real double-click begins with a plain click, so one is sent first. The point is worked out
    // once, before either event, and both land on the same spot.
    void doubleClickName(PaneSide side, const std::string& name)
    {
        const auto point = cellCentre(side, rowOf(side, name), FileTableModel::nameColumn);
        QTest::mouseClick(table(side).viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(table(side).viewport(), Qt::LeftButton, {}, point);
    }
    // The position is an index into the actions of that row, not a fixed button. In a local file
    // row 1 is download, in a demo file row 1 is presign, and in a folder row 0 is trash.
    void clickAction(PaneSide side, const std::string& name, std::size_t position)
    {
        QTest::mouseClick(table(side).viewport(), Qt::LeftButton, {},
                          table(side).actionButtonRect(rowOf(side, name), position).center());
    }

    // Members are destroyed in reverse order: the views go first, then the app they were built
    // from, then the folders, the panels, the keychain and the settings handed to the app. Keep
    // the views below the app, and the app below what it is given.
    test::TemporarySettings defaults;
    test::UntouchableKeychain keychain;
    // A panel for which no answer was given counts as cancelled, but its request is still
    // recorded.
    test::ScriptedFileDialogs dialogs;
    test::TemporaryFolder leftRoot;
    test::TemporaryFolder rightRoot;
    // Belongs to neither pane: uploads and drops take their files from here, and a download is
    // saved here.
    test::TemporaryFolder outside;
    ConnectionBookmark disk;
    ConnectionBookmark other;
    std::vector<StorageItem> presigned;
    std::unique_ptr<QuillmarkApp> app;
    std::vector<std::unique_ptr<FilePaneView>> views;
};

// Sets the pane properties by hand, without any listing, to fix which state wins. An error beats
// rows, rows beat a running load, and a pane with no rows that has never loaded shows the loading
// text and not the empty one.
TEST_F(FilePaneViewTest, ListStatesFollowThePaneInTheirOrder)
{
    startOnDisks();
    struct Case {
        const char* name;
        bool isLoading;
        bool hasLoadedOnce;
        std::optional<std::string> error;
        std::vector<StorageItem> items;
        std::string path;
        std::string filter;
        ListState expected;
        bool busy;
    };
    // None of these three names contains "zzz", so that filter hides them all.
    const std::vector<StorageItem> rows = {fileItem("Photos", true), fileItem("notes.txt"), fileItem("b.png")};
    // Two cases are easy to misread. An empty error string still counts as an error, because the
    // presence of the value decides and not its text. Filtering out all rows below the root still
    // gives a table, since the parent row stays; at the root there is no such row, so the list is
    // empty.
    const Case cases[] = {
        {"loading", true, false, std::nullopt, {}, "/", "", ListState::loading, true},
        {"reloading", true, true, std::nullopt, rows, "/", "", ListState::table, true},
        {"error", false, true, "The server could not be reached.", {}, "/", "", ListState::error, false},
        {"error-after-rows", false, true, "Not found.", rows, "/", "", ListState::error, false},
        {"empty-error", false, true, "", {}, "/", "", ListState::error, false},
        {"table", false, true, std::nullopt, rows, "/docs/", "", ListState::table, false},
        {"empty", false, true, std::nullopt, {}, "/", "", ListState::empty, false},
        {"filtered-at-root", false, true, std::nullopt, rows, "/", "zzz", ListState::empty, false},
        {"filtered-below-root", false, true, std::nullopt, rows, "/docs/", "zzz", ListState::table, false},
    };
    for (const auto& c : cases) {
        for (const auto side : {PaneSide::left, PaneSide::right}) {
            auto& pane = paneState(side);
            // The panes are reused from case to case, so all six properties are set each time;
            // leaving one out would let the previous case leak in. Combinations passed through on
            // the way are not checked.
            pane.setCurrentPath(c.path);
            pane.setItems(c.items);
            pane.setFilterText(c.filter);
            pane.setErrorMessage(c.error);
            pane.setHasLoadedOnce(c.hasLoadedOnce);
            pane.setIsLoading(c.isLoading);
            // Read right after the setters with no event loop in between, so the view has to
            // follow the pane synchronously.
            EXPECT_EQ(view(side).listState(), c.expected) << c.name;
            EXPECT_EQ(test::namedChild<BusyIndicator>(view(side), "busyIndicator")->isVisible(), c.busy) << c.name;
            EXPECT_EQ(test::namedChild<QLineEdit>(view(side), "filterField")->text().toStdString(), c.filter) << c.name;
            // Reading the optional error inside this block is valid because each case that expects
            // the error state also supplies a message.
            if (c.expected == ListState::error) {
                EXPECT_EQ(test::namedChild<QLabel>(view(side), "errorLabel")->text().toStdString(), *c.error) << c.name;
                EXPECT_TRUE(test::namedChild<QPushButton>(view(side), "retryButton")->isVisible()) << c.name;
            }
            if (c.expected == ListState::empty) {
                // A filter that hides every row says so; an empty folder says it is empty.
                EXPECT_EQ(test::namedChild<QLabel>(view(side), "emptyLabel")->text(),
                          c.filter.empty()
                              ? QStringLiteral("This folder is empty")
                              : QStringLiteral("No items match “%1”").arg(QString::fromStdString(c.filter)))
                    << c.name;
            }
            if (c.expected == ListState::loading) {
                // The text names the connection, not the folder.
                EXPECT_EQ(test::namedChild<QLabel>(view(side), "loadingLabel")->text(),
                          QStringLiteral("Loading %1…").arg(side == PaneSide::left ? "Disk" : "Other"));
            }
            // Gives one picture name per side and case, such as "file-pane-left-loading"; two
            // cases with the same name would share it.
            const auto name = QStringLiteral("file-pane-%1-%2")
                                  .arg(side == PaneSide::left ? "left" : "right", QString::fromUtf8(c.name));
            test::grabInBothPalettes(&view(side), name);
        }
    }
    // Looks at the left view as the last case left it.
    EXPECT_TRUE(test::untranslatedTexts(&view(PaneSide::left)).isEmpty())
        << test::untranslatedTexts(&view(PaneSide::left)).join('\n').toStdString();
}

// Follows one real load on each side: the left folder lists normally, while the right one first
// fails and is then retried. The second half moves the left pane with breadcrumbs, the up button
// and the filter.
TEST_F(FilePaneViewTest, ALocalFolderLoadsIntoTheTableAndAFailedLoadOffersRetry)
{
    leftRoot.write("a.txt", "alpha");
    leftRoot.write("sub/deeper/b.txt", "beta");
    disk = test::localFolderBookmark("Disk", leftRoot.path());
    // This folder does not exist yet, which makes the first load on the right fail for real and
    // not through a message set by hand.
    other = test::localFolderBookmark("Other", rightRoot.path() / "not-yet");
    start({disk, other});
    load(PaneSide::left);
    load(PaneSide::right);
    EXPECT_EQ(view(PaneSide::left).listState(), ListState::table);
    // The two rows are a.txt and sub. What lies deeper is not listed, and the root has no parent
    // row.
    EXPECT_EQ(table(PaneSide::left).model()->rowCount(), 2);
    EXPECT_FALSE(test::namedChild<QToolButton>(view(PaneSide::left), "upButton")->isEnabled());
    EXPECT_EQ(view(PaneSide::right).listState(), ListState::error);
    test::grabInBothPalettes(&view(PaneSide::right), "file-pane-right-real-error");

    // From here on the same bookmark can be listed, so the retry below succeeds without any change
    // to the settings.
    std::filesystem::create_directories(rightRoot.path() / "not-yet");
    // While the reload runs there is nothing to show yet: loading, not empty.
    std::vector<ListState> whileLoading;
    // The signal fires when loading starts and again when it ends; the check inside keeps just the
    // start, so one reload adds one entry.
    const auto watch = QObject::connect(&paneState(PaneSide::right), &PaneState::isLoadingChanged, [&] {
        if (paneState(PaneSide::right).isLoading()) {
            whileLoading.push_back(view(PaneSide::right).listState());
        }
    });
    QTest::mouseClick(test::namedChild<QPushButton>(view(PaneSide::right), "retryButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilLoaded(PaneSide::right));
    // The failed attempt does not count as having loaded, so the retry shows loading. Once the
    // empty folder has been listed, the refresh further down records empty instead.
    EXPECT_EQ(whileLoading, std::vector<ListState>{ListState::loading});
    EXPECT_EQ(view(PaneSide::right).listState(), ListState::empty);
    EXPECT_EQ(test::namedChild<QLabel>(view(PaneSide::right), "emptyLabel")->text(), "This folder is empty");
    // A later reload of the empty folder shows it empty meanwhile, as before.
    whileLoading.clear();
    QTest::mouseClick(test::namedChild<QToolButton>(view(PaneSide::right), "refreshButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilLoaded(PaneSide::right));
    EXPECT_EQ(whileLoading, std::vector<ListState>{ListState::empty});
    // The handler writes to a local vector, while the pane lives until the fixture is destroyed.
    // Without this, the left-over connection could write to a vector that is gone.
    QObject::disconnect(watch);

    // Breadcrumbs: the trail grows with the path and its first entry leads back to the root.
    QCoro::waitFor(state().navigate(PaneSide::left, "/sub/deeper/"));
    // Three buttons for "/sub/deeper/": the root, sub and deeper, in that order. They are read and
    // clicked before the path changes again, since the trail follows the path.
    const auto& crumbs = test::namedChild<BreadcrumbBar>(view(PaneSide::left), "breadcrumbBar")->crumbButtons();
    ASSERT_EQ(crumbs.size(), 3);
    EXPECT_EQ(crumbs[2]->text(), "deeper");
    EXPECT_EQ(crumbs[1]->toolTip(), "Navigate to /sub/");
    EXPECT_TRUE(test::namedChild<QToolButton>(view(PaneSide::left), "upButton")->isEnabled());
    EXPECT_EQ(test::namedChild<QToolButton>(view(PaneSide::left), "upButton")->toolTip(),
              "Navigate to Parent Folder (Alt+Up)");
    test::grabInBothPalettes(&view(PaneSide::left), "file-pane-left-real-subfolder");
    QTest::mouseClick(crumbs[1], Qt::LeftButton);
    // The path changes with the click, before the new listing arrives. The up button is therefore
    // pressed without waiting, going from "/sub/" to "/", and one wait at the end covers the
    // loading.
    EXPECT_EQ(paneState(PaneSide::left).currentPath(), "/sub/");
    QTest::mouseClick(test::namedChild<QToolButton>(view(PaneSide::left), "upButton"), Qt::LeftButton);
    EXPECT_EQ(paneState(PaneSide::left).currentPath(), "/");
    ASSERT_TRUE(waitUntilLoaded(PaneSide::left));

    // Typing in the filter writes the pane's filter text at every keystroke.
    QTest::keyClicks(test::namedChild<QLineEdit>(view(PaneSide::left), "filterField"), "a.");
    EXPECT_EQ(paneState(PaneSide::left).filterText(), "a.");
    // "a." occurs in a.txt but not in sub, which leaves one of the two rows.
    EXPECT_EQ(table(PaneSide::left).model()->rowCount(), 1);
}

// Compares the texts letter for letter, shortcuts included, so changing a shortcut or a wording
// means changing it here too. No listing is needed.
TEST_F(FilePaneViewTest, HeaderButtonsCarryTheirHelpTexts)
{
    startOnDisks();
    auto& pane = view(PaneSide::left);
    EXPECT_EQ(test::namedChild<QToolButton>(pane, "uploadButton")->toolTip(), "Upload files to this folder");
    EXPECT_EQ(test::namedChild<QToolButton>(pane, "newFolderButton")->toolTip(), "New folder");
    EXPECT_EQ(test::namedChild<QToolButton>(pane, "refreshButton")->toolTip(), "Reload this folder (Ctrl+R)");
    EXPECT_EQ(test::namedChild<ConnectionPicker>(pane, "connectionPicker")->toolTip(),
              "Switch active connection for this pane");
    EXPECT_EQ(test::namedChild<QLineEdit>(pane, "filterField")->placeholderText(), "Filter");
    // The width is tied to the breadcrumb bar's constant, so the field and the bar have to agree
    // on it.
    EXPECT_EQ(test::namedChild<QLineEdit>(pane, "filterField")->width(), BreadcrumbBar::filterFieldWidth);
}

// Separates what the picker displays from what the pane stores: a fallback on display must not
// turn into a stored choice, whereas a pick by the user must.
TEST_F(FilePaneViewTest, ThePickerShowsTheFirstBookmarkWithoutWritingAndWritesWhatTheUserPicks)
{
    startOnDisks();
    auto* picker = test::namedChild<ConnectionPicker>(view(PaneSide::right), "connectionPicker");
    EXPECT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->currentText(), "Other");
    // With no stored id the picker falls back to the first bookmark, "Disk", yet the pane's id has
    // to stay unset.
    paneState(PaneSide::right).setSelectedBookmarkID(std::nullopt);
    EXPECT_EQ(picker->currentText(), "Disk");
    EXPECT_FALSE(paneState(PaneSide::right).selectedBookmarkID());

    picker->setFocus();
    // The picker stands on entry 0, "Disk", so one step down lands on entry 1, "Other", and that
    // id is written to the pane. This also starts a load, which is waited for.
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(paneState(PaneSide::right).selectedBookmarkID(), other.id);
    ASSERT_TRUE(waitUntilLoaded(PaneSide::right));

    // A name wider than the picker ends in "…" and the help text names it whole.
    const std::string longName = "Marketing Department Shared Edge Assets (Demo Sandbox Mirror)";
    auto longOne = test::localFolderBookmark(longName, leftRoot.path());
    state().saveBookmark(longOne, std::nullopt);
    paneState(PaneSide::right).setSelectedBookmarkID(longOne.id);
    view(PaneSide::right).show();
    // Lets pending layout and resize events run, so that the width and the shortened text are
    // measured after the long name has taken effect.
    QApplication::processEvents();
    auto* shown = picker;
    EXPECT_LE(picker->width(), 260);
    // Just the painted text is shortened; the entry itself keeps the whole name.
    EXPECT_EQ(picker->currentText().toStdString(), longName);
    EXPECT_TRUE(shown->shownText().endsWith(QChar(0x2026))) << shown->shownText().toStdString();
    EXPECT_LT(shown->shownText().size(), picker->currentText().size());
    EXPECT_EQ(picker->toolTip(), QString::fromStdString(longName) + "\nSwitch active connection for this pane");
    paneState(PaneSide::right).setSelectedBookmarkID(other.id);
    // Once the name fits again, the extra line with the full name has to leave the help text too.
    EXPECT_EQ(shown->shownText(), "Other");
    EXPECT_EQ(picker->toolTip(), "Switch active connection for this pane");
    ASSERT_TRUE(waitUntilLoaded(PaneSide::right));
}

// Needs a session bus, because this test uses a real keychain service and not the fixture's own.
// The generated identifier in the service name keeps its entries apart from those of other runs.
TEST_F(FilePaneViewTest, WithNoBookmarksThePickerListsNothingAndShowsNoChoice)
{
    QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
    const KeychainService keys{"com.quillmark.tests." + Uuid::generate().uuidString()};
    disk = test::localFolderBookmark("Disk", leftRoot.path());
    start({disk}, &keys);
    state().deleteBookmark(disk);
    auto* picker = test::namedChild<ConnectionPicker>(view(PaneSide::left), "connectionPicker");
    EXPECT_EQ(picker->count(), 0);
    // -1 is what QComboBox reports when no entry is current.
    EXPECT_EQ(picker->currentIndex(), -1);
    load(PaneSide::left);
    // A load without a connection ends as an empty list, not as an error.
    EXPECT_EQ(view(PaneSide::left).listState(), ListState::empty);
}

// Checks the buttons of each kind of row first, then how presses on them take effect. The right
// pane is on the demo sandbox here, whose files offer one action more than local ones.
TEST_F(FilePaneViewTest, RowButtonsDependOnTheRowTheKindAndTheSide)
{
    leftRoot.write("a.txt", "alpha");
    std::filesystem::create_directories(leftRoot.path() / "folder");
    rightRoot.write("docs/r.txt", "r");
    disk = test::localFolderBookmark("Disk", leftRoot.path());
    const auto demo = DemoSandboxData::defaultBookmarks().front();
    start({disk, demo});
    load(PaneSide::left);
    load(PaneSide::right);
    QCoro::waitFor(state().navigate(PaneSide::left, "/folder/"));
    QCoro::waitFor(state().navigate(PaneSide::left, "/"));

    struct Case {
        PaneSide side;
        std::string name;
        std::vector<Action> actions;
    };
    const std::vector<Action> localFile = {Action::transfer, Action::download, Action::trash};
    // Presign sits at position 1 and pushes download to 2, so positions from a local row must not
    // be reused for a demo row.
    const std::vector<Action> demoFile = {Action::transfer, Action::presign, Action::download, Action::trash};
    const Case cases[] = {
        {PaneSide::left, "a.txt", localFile},
        {PaneSide::left, "folder", {Action::trash}},
        {PaneSide::right, "index.html", demoFile},
        {PaneSide::right, "releases", {Action::trash}},
    };
    for (const auto& c : cases) {
        const auto row = rowOf(c.side, c.name);
        // Stops before a row of -1 is used to build an index.
        ASSERT_GE(row, 0) << c.name;
        const auto index = table(c.side).model()->index(row, FileTableModel::actionsColumn);
        EXPECT_EQ(table(c.side).rowActions()->actionsAt(index), c.actions) << c.name;
    }
    // The parent row offers no buttons, even when the second argument is true.
    EXPECT_TRUE(RowActionsDelegate::actionsFor(StorageItem::parentDirectory("/"), true).empty());

    // A button acts on a press and a release both on it, as a real button does.
    const auto demoRow = rowOf(PaneSide::right, "index.html");
    const auto button = [&](std::size_t position) {
        return table(PaneSide::right).actionButtonRect(demoRow, position).center();
    };
    // The first pair presses on the name and releases on presign; the second presses on presign
    // and releases on transfer. Had either half been enough, a presign request or a transfer row
    // would show up below.
    const std::pair<QPoint, QPoint> pressAndRelease[] = {
        {cellCentre(PaneSide::right, demoRow, FileTableModel::nameColumn), button(1)},
        {button(1), button(0)},
    };
    for (const auto& [press, release] : pressAndRelease) {
        QTest::mousePress(table(PaneSide::right).viewport(), Qt::LeftButton, {}, press);
        QTest::mouseRelease(table(PaneSide::right).viewport(), Qt::LeftButton, {}, release);
    }
    EXPECT_TRUE(presigned.empty());
    EXPECT_TRUE(state().transfers().empty());

    // Presign hands the file to the window; transfer copies it to the other pane.
    clickAction(PaneSide::right, "index.html", 1);
    // Position 1 on the demo row is presign, and position 0 on the local row is transfer.
    ASSERT_EQ(presigned.size(), 1u);
    EXPECT_EQ(presigned[0].path(), "/index.html");
    clickAction(PaneSide::left, "a.txt", 0);
    ASSERT_EQ(state().transfers().size(), 1u);
    EXPECT_EQ(state().transfers()[0].fileName, "a.txt");
    // The description joins the other pane's bookmark name and the target path with a colon. The
    // row is there as soon as the click returns, before the copy has finished.
    EXPECT_EQ(state().transfers()[0].destinationDescription, demo.name + ":/a.txt");
    test::grabInBothPalettes(&view(PaneSide::right), "file-pane-right-demo");
}

TEST_F(FilePaneViewTest, DownloadAsksForAPlaceNamedAfterTheFileAndTrashDeletesAtOnce)
{
    leftRoot.write("a.txt", "alpha");
    std::filesystem::create_directories(leftRoot.path() / "old");
    startOnDisks();
    load(PaneSide::left);

    // A cancelled panel does nothing.
    clickAction(PaneSide::left, "a.txt", 1);
    // No answer has been given yet, so this first panel is cancelled, but it still shows the
    // prompt and the proposed name.
    ASSERT_EQ(dialogs.saveRequests().size(), 1u);
    EXPECT_EQ(dialogs.saveRequests()[0].prompt, "Download");
    EXPECT_EQ(dialogs.saveRequests()[0].proposedName, "a.txt");
    EXPECT_TRUE(state().transfers().empty());

    const auto target = outside.path() / "copy.txt";
    // The answer has to be given before the click, because the panel is asked during it. The name
    // differs from the proposed "a.txt", which proves that the chosen path is used.
    dialogs.answerSave(target);
    clickAction(PaneSide::left, "a.txt", 1);
    ASSERT_EQ(state().transfers().size(), 1u);
    // The row appears with the click, but its status changes later, so the file may be read just
    // after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().transfers()[0].status == TransferStatus::completed; }, 10000));
    EXPECT_EQ(outside.read("copy.txt"), "alpha");

    // For a folder, position 0 is trash. No panel or question comes in between.
    clickAction(PaneSide::left, "old", 0);
    // Two waits, since the folder leaves the disk first and the row goes when the pane has listed
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(leftRoot.path() / "old"); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::left, "old") < 0; }, 10000));
}

// Runs a table of single key presses, then a held key, then double-clicks, all on the left pane.
// The right pane is loaded as well, because a double-clicked file is copied there.
TEST_F(FilePaneViewTest, KeysAndDoubleClicksActOnTheRowsAsTheTableSays)
{
    leftRoot.write("a.txt", "alpha");
    leftRoot.write("sub/inner/b.txt", "beta");
    startOnDisks();
    load(PaneSide::left);
    load(PaneSide::right);
    auto& pane = paneState(PaneSide::left);
    auto& keys = table(PaneSide::left);

    struct Case {
        const char* name;
        std::string startPath;
        std::string selected; // empty: no row selected
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string expectedPath;
    };
    const Case cases[] = {
        {"Return on a folder opens it", "/", "sub", Qt::Key_Return, Qt::NoModifier, "/sub/"},
        {"Return on a file does nothing", "/", "a.txt", Qt::Key_Return, Qt::NoModifier, "/"},
        {"Return with no row does nothing", "/sub/", "", Qt::Key_Return, Qt::NoModifier, "/sub/"},
        {"Return on the parent row goes up", "/sub/", "..", Qt::Key_Return, Qt::NoModifier, "/"},
        {"Alt+Up goes up", "/sub/inner/", "", Qt::Key_Up, Qt::AltModifier, "/sub/"},
        {"Alt+Shift+Up goes up", "/sub/", "", Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, "/"},
        {"Up alone stays", "/sub/", "", Qt::Key_Up, Qt::NoModifier, "/sub/"},
        {"Alt+Up at the root stays", "/", "", Qt::Key_Up, Qt::AltModifier, "/"},
        {"Backspace goes up", "/sub/", "", Qt::Key_Backspace, Qt::NoModifier, "/"},
        {"Backspace at the root stays", "/", "", Qt::Key_Backspace, Qt::NoModifier, "/"},
        {"Delete never deletes", "/", "a.txt", Qt::Key_Delete, Qt::NoModifier, "/"},
    };
    for (const auto& c : cases) {
        // Each case starts from its own path, so cases do not depend on where the last one ended.
        // Those without a selection rely on no row being selected after this step.
        QCoro::waitFor(state().navigate(PaneSide::left, c.startPath));
        if (!c.selected.empty()) {
            select(PaneSide::left, c.selected);
            // Without this, a click that missed its row would let the cases that expect nothing to
            // happen pass for the wrong reason.
            ASSERT_TRUE(pane.selectedItem()) << c.name;
        }
        keys.setFocus();
        QTest::keyClick(&keys, c.key, c.modifiers);
        EXPECT_EQ(pane.currentPath(), c.expectedPath) << c.name;
        // Lets any load set off by the key finish before the next case navigates.
        ASSERT_TRUE(waitUntilLoaded(PaneSide::left));
    }
    // The path alone cannot show whether Delete removed the file or Return copied it, so both are
    // checked here after all cases.
    EXPECT_TRUE(std::filesystem::exists(leftRoot.path() / "a.txt"));
    EXPECT_TRUE(state().transfers().empty()) << "Return never copies a file";

    // Holding Alt+Up goes up once: the repeats that follow do nothing.
    QCoro::waitFor(state().navigate(PaneSide::left, "/sub/inner/"));
    // The events are built by hand because the last constructor argument marks the later ones as
    // automatic repeats. From "/sub/inner/" a second step would reach "/", so still being at
    // "/sub/" shows that one press counted.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier);
    QApplication::sendEvent(&keys, &press);
    for (int repeat = 0; repeat < 3; ++repeat) {
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Up, Qt::AltModifier, QString(), true);
        QApplication::sendEvent(&keys, &held);
    }
    EXPECT_EQ(pane.currentPath(), "/sub/");
    ASSERT_TRUE(waitUntilLoaded(PaneSide::left));

    // Double-clicks: the parent row goes up, a folder opens, a file is copied across.
    doubleClickName(PaneSide::left, "..");
    EXPECT_EQ(pane.currentPath(), "/");
    ASSERT_TRUE(waitUntilLoaded(PaneSide::left));
    doubleClickName(PaneSide::left, "a.txt");
    ASSERT_EQ(state().transfers().size(), 1u);
    EXPECT_EQ(state().transfers()[0].fileName, "a.txt");
    EXPECT_EQ(state().transfers()[0].destinationDescription, "Other:/a.txt");
    // Opening a folder does not have to wait for the copy that was just started.
    doubleClickName(PaneSide::left, "sub");
    EXPECT_EQ(pane.currentPath(), "/sub/");
    ASSERT_TRUE(waitUntilLoaded(PaneSide::left));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(rightRoot.path() / "a.txt"); }, 10000));
}

// Header clicks build up a list of sort keys: the clicked column moves to the front and the
// earlier ones stay behind it as tie-breakers.
TEST_F(FilePaneViewTest, HeaderClicksWriteTheSortOrderAndTheActionsColumnDoesNotSort)
{
    startOnDisks();
    auto& pane = paneState(PaneSide::left);
    pane.setItems({fileItem("b.txt"), fileItem("a.txt"), fileItem("dir", true)});
    pane.setHasLoadedOnce(true);
    auto* header = table(PaneSide::left).horizontalHeader();
    // Aims at the middle of the section, as a press near its edge would start a resize and not a
    // sort.
    const auto clickColumn = [&](int column) {
        const QPoint point(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                           header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
    };
    using Key = SortComparator::Key;
    using Order = SortComparator::Order;
    struct Case {
        int column;
        std::vector<SortComparator> expected;
        Qt::SortOrder indicator;
        int indicatorColumn;
    };
    // The cases build on each other and cannot be reordered. The first click turns name to
    // reverse; size and then modified go in front of it; the actions column changes neither the
    // list nor the arrow; the last click brings name back to the front as forward.
    const Case cases[] = {
        {FileTableModel::nameColumn, {{Key::name, Order::reverse}}, Qt::DescendingOrder, 0},
        {FileTableModel::sizeColumn, {{Key::size, Order::forward}, {Key::name, Order::reverse}}, Qt::AscendingOrder, 1},
        {FileTableModel::modifiedColumn,
         {{Key::sortableModifiedTimeInterval, Order::forward},
          {Key::size, Order::forward},
          {Key::name, Order::reverse}},
         Qt::AscendingOrder,
         2},
        {FileTableModel::actionsColumn,
         {{Key::sortableModifiedTimeInterval, Order::forward},
          {Key::size, Order::forward},
          {Key::name, Order::reverse}},
         Qt::AscendingOrder,
         2},
        {FileTableModel::nameColumn,
         {{Key::name, Order::forward},
          {Key::sortableModifiedTimeInterval, Order::forward},
          {Key::size, Order::forward}},
         Qt::AscendingOrder,
         0},
    };
    for (const auto& c : cases) {
        clickColumn(c.column);
        EXPECT_EQ(pane.sortOrder(), c.expected) << "column " << c.column;
        EXPECT_EQ(header->sortIndicatorSection(), c.indicatorColumn) << "column " << c.column;
        EXPECT_EQ(header->sortIndicatorOrder(), c.indicator) << "column " << c.column;
    }
    // By name alone a.txt would come first, so this shows that folders are placed ahead of files.
    EXPECT_EQ(table(PaneSide::left).model()->index(0, 0).data().toString(), "dir");
}

// The selection belongs to an item's id, not to its row number, and has to survive new rows as
// well as a filter that hides it for a while.
TEST_F(FilePaneViewTest, TheSelectionIsKeptByIdAcrossAReloadAndAFilter)
{
    leftRoot.write("b.txt", "b");
    leftRoot.write("c.txt", "c");
    startOnDisks();
    load(PaneSide::left);
    select(PaneSide::left, "c.txt");
    auto& pane = paneState(PaneSide::left);
    EXPECT_EQ(pane.selectedItemID(), "/c.txt");

    // This name sorts before the others and moves c.txt from row 1 to row 2. A selection kept by
    // row would now be on b.txt.
    leftRoot.write("a.txt", "a");
    // Created after the first load, so it counts just the resets that follow.
    QSignalSpy resets(table(PaneSide::left).model(), &QAbstractItemModel::modelReset);
    load(PaneSide::left);
    EXPECT_EQ(resets.count(), 1) << "one reset per listing";
    const auto selected = table(PaneSide::left).selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].row(), rowOf(PaneSide::left, "c.txt"));
    EXPECT_EQ(rowOf(PaneSide::left, "c.txt"), 2);

    // Filtered out, the row is no longer shown selected, but the pane keeps its id.
    pane.setFilterText("b");
    EXPECT_TRUE(table(PaneSide::left).selectionModel()->selectedRows().isEmpty());
    EXPECT_EQ(pane.selectedItemID(), "/c.txt");
    pane.setFilterText("");
    // The id kept by the pane is enough to select the row again once it is back in the table.
    ASSERT_EQ(table(PaneSide::left).selectionModel()->selectedRows().size(), 1);

    // A reload that lists the same rows changes nothing on screen.
    resets.clear();
    load(PaneSide::left);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(FilePaneViewTest, TheUploadPanelUploadsEachChosenFileInItsOrder)
{
    const auto first = outside.write("one.txt", "1");
    const auto second = outside.write("two.txt", "22");
    startOnDisks();
    load(PaneSide::left);
    // Given before the click, since the panel is asked during it. It serves one panel: the second
    // click further down finds no answer and is cancelled.
    dialogs.answerOpen({first, second});
    QTest::mouseClick(test::namedChild<QToolButton>(view(PaneSide::left), "uploadButton"), Qt::LeftButton);
    ASSERT_EQ(dialogs.openRequests().size(), 1u);
    const auto& request = dialogs.openRequests()[0];
    EXPECT_EQ(request.prompt, "Upload");
    EXPECT_FALSE(request.choosesFolders);
    EXPECT_TRUE(request.allowsMultipleSelection);
    // Both rows exist as soon as the click returns, unlike after a drop, where the uploads start
    // later.
    ASSERT_EQ(state().transfers().size(), 2u);
    EXPECT_EQ(state().transfers()[1].fileName, "one.txt") << "the newest row is first";
    EXPECT_EQ(state().transfers()[0].fileName, "two.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftRoot.read("two.txt") == "22"; }, 10000));

    // A cancelled panel uploads nothing.
    QTest::mouseClick(test::namedChild<QToolButton>(view(PaneSide::left), "uploadButton"), Qt::LeftButton);
    EXPECT_EQ(state().transfers().size(), 2u);
}

// The caller owns the result. Drag and drop events just borrow the pointer, so it has to outlive
// them; the callers hold it in a unique_ptr for that.
QMimeData* urlsOf(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST_F(FilePaneViewTest, ADropUploadsEachLocalFileAndSkipsWhatIsNotOne)
{
    const auto one = outside.write("one.txt", "1");
    const auto two = outside.write("two.txt", "2");
    const auto three = outside.write("three.txt", "3");
    std::filesystem::create_directories(outside.path() / "a-folder");
    startOnDisks();
    load(PaneSide::right);
    auto& pane = view(PaneSide::right);
    const auto local = [](const std::filesystem::path& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path.string()));
    };
    // Three of the seven entries qualify. Two are not local, one is a folder and one names a file
    // that does not exist. They are mixed in between the good ones to show that a skipped entry
    // does not end the work.
    std::unique_ptr<QMimeData> data(
        urlsOf({local(one), QUrl("https://example.com/page.html"), local(two), local(outside.path() / "a-folder"),
                QUrl("sftp://host/remote.txt"), local(outside.path() / "missing.txt"), local(three)}));
    const QPoint centre = pane.rect().center();

    // The enter event is sent by hand before the drop, as in a real drag. It turns the drop
    // highlight on, and the drop has to turn it off again.
    QDragEnterEvent enter(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(pane.isDropTargeted());
    test::grabInBothPalettes(&pane, "file-pane-right-drop-target");
    QDropEvent drop(centre, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(pane.isDropTargeted());
    EXPECT_TRUE(state().transfers().empty()) << "each upload starts in its own task";
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().transfers().size() == 3; }, 5000));
    std::vector<std::string> names;
    for (const auto& row : state().transfers()) {
        names.push_back(row.fileName);
    }
    // The newest row is first, so the files were started in the order they were dropped: one, two,
    // three.
    EXPECT_EQ(names, (std::vector<std::string>{"three.txt", "two.txt", "one.txt"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(rightRoot.path() / "three.txt"); }, 10000));

    // A drop of nothing is accepted and does nothing.
    std::unique_ptr<QMimeData> nothing(urlsOf({}));
    QDragEnterEvent enterEmpty(centre, Qt::CopyAction, nothing.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &enterEmpty);
    EXPECT_TRUE(enterEmpty.isAccepted());
    QDropEvent empty(centre, Qt::CopyAction, nothing.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pane, &empty);
    EXPECT_TRUE(empty.isAccepted());
    // Uploads from a drop start in their own tasks, so an unwanted one would not be visible yet.
    // Running the event loop briefly gives it the chance to appear before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(state().transfers().size(), 3u);
}

// The dialog does not judge or tidy the name; it passes on what was typed, and cleaning up happens
// after the signal. One dialog is used for all three openings, so its field has to be emptied in
// between.
TEST_F(FilePaneViewTest, TheNewFolderAlertPassesTheNameAsTypedAndEmptiesItsField)
{
    startOnDisks();
    load(PaneSide::left);
    auto& pane = view(PaneSide::left);
    auto* dialog = test::namedChild<NewFolderDialog>(pane, "newFolderDialog");
    QSignalSpy created(dialog, &NewFolderDialog::createRequested);

    QTest::mouseClick(test::namedChild<QToolButton>(pane, "newFolderButton"), Qt::LeftButton);
    // The click returns while the dialog is open, which lets the test go on and press its buttons.
    ASSERT_TRUE(pane.showingNewFolderAlert());
    EXPECT_EQ(dialog->nameField()->placeholderText(), "Folder name");
    EXPECT_TRUE(test::untranslatedTexts(dialog).isEmpty());
    test::grabInBothPalettes(dialog, "new-folder-dialog");
    QTest::mouseClick(test::namedChild<QPushButton>(*dialog, "createButton"), Qt::LeftButton);
    EXPECT_FALSE(pane.showingNewFolderAlert());
    ASSERT_EQ(created.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(created[0][0].value<std::string>(), "") << "an empty name is passed on";
    EXPECT_FALSE(paneState(PaneSide::left).errorMessage());

    QTest::mouseClick(test::namedChild<QToolButton>(pane, "newFolderButton"), Qt::LeftButton);
    QTest::keyClicks(dialog->nameField(), "Half typed");
    QTest::mouseClick(test::namedChild<QPushButton>(*dialog, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(pane.showingNewFolderAlert());
    // Still one, so Cancel emitted nothing.
    EXPECT_EQ(created.count(), 1);

    QTest::mouseClick(test::namedChild<QToolButton>(pane, "newFolderButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog->nameField()->text().isEmpty()) << "Cancel emptied the field";
    QTest::keyClicks(dialog->nameField(), " Reports/ ");
    QTest::mouseClick(test::namedChild<QPushButton>(*dialog, "createButton"), Qt::LeftButton);
    ASSERT_EQ(created.count(), 2);
    // Spaces and the slash arrive untouched in the signal, although the folder that is created is
    // called "Reports".
    EXPECT_EQ(created[1][0].value<std::string>(), " Reports/ ");
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    // Creating the folder and listing the pane again take a while, so the row is waited for before
    // the disk is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(PaneSide::left, "Reports") >= 0; }, 10000));
    EXPECT_TRUE(std::filesystem::is_directory(leftRoot.path() / "Reports"));
}

} // namespace
} // namespace quillmark
