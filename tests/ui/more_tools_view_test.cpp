/*
 * Tests the sheet that lists the maker's tools: the fixed list behind it, opening links by mouse
 * and keyboard, the row layout, and opening and closing it from the window. The fixture runs a
 * whole application and hands its state to the view through an environment whose link opener only
 * records. Tests of the view make their own through makeView, while the last one triggers the menu
 * action and takes the sheet that the window presents. The recorded links pile up within a test,
 * so their number shows that each action opened exactly one.
 */
#include "sheets/more_tools_view.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "sheets/fitted_list_view.hpp"
#include "sheets/maker_tools.hpp"
#include "widgets/row_button_delegate.hpp"
#include "sheets/tool_list_model.hpp"
#include "sheets/tool_row_delegate.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/screen_texts.hpp"
#include "support/ui/screenshots.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "widgets/symbol_icons.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/link_opener.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {
namespace {

// Keeps the links it is asked to open instead of starting a browser.
class RecordingLinkOpener : public LinkOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url); }

    std::vector<QUrl> opened;
};

// The member order is part of the setup: the settings, keychain and dialogs are built before the
// application that uses them, and the environment comes last because it takes parts of the
// application and the link recorder.
class MoreTools : public ::testing::Test {
protected:
    MoreTools() { test::quietLaunch(defaults.settings()); }

    // The view over the application's workspace, with links kept here.
    std::unique_ptr<MoreToolsView> makeView()
    {
        auto view = std::make_unique<MoreToolsView>(environment);
        view->show();
        // Runs the pending events once, so that showing and layout are handled before a test reads
        // row rectangles or clicks at positions.
        QApplication::processEvents();
        return view;
    }

    test::TemporarySettings defaults;
    test::UntouchableKeychain keychain;
    test::ScriptedFileDialogs dialogs;
    QuillmarkApp app{defaults.settings(), keychain, &dialogs};
    RecordingLinkOpener links;
    WorkspaceEnvironment environment{app.appState(), app.telemetry(), app.updateChecker(), dialogs, links};
};

TEST_F(MoreTools, TheFixedListHasValidLinksUnderTheMakersReservedDomain)
{
    const auto tools = MakerTools::all();
    ASSERT_FALSE(tools.empty());
    std::set<std::string> ids;
    for (const auto& tool : tools) {
        // Inserting into a set reports false for a value already present, so a repeated id fails
        // here and is printed.
        EXPECT_TRUE(ids.insert(tool.id).second) << tool.id;
        const QUrl url(QString::fromUtf8(tool.url), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid() && !url.isRelative()) << tool.url;
        EXPECT_EQ(url.scheme(), "https") << tool.url;
        // The top-level domain .example is reserved for documentation and belongs to no real site,
        // so a listed link cannot lead to one.
        EXPECT_TRUE(url.host().endsWith(".example")) << tool.url;
        EXPECT_FALSE(SymbolIcons::freedesktopName(tool.icon).isEmpty()) << tool.icon;
        EXPECT_FALSE(std::string(tool.name).empty());
        EXPECT_FALSE(std::string(tool.tagline).empty());
    }
    ToolListModel model(tools);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), static_cast<int>(tools.size()));
}

TEST_F(MoreTools, EachVisitOpensItsOwnLinkAndLeavesTheSheetOpen)
{
    const auto view = makeView();
    auto* list = test::namedChild<FittedListView>(*view, "toolList");
    const auto tools = MakerTools::all();
    ASSERT_EQ(list->model()->rowCount(), static_cast<int>(tools.size()));
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const auto index = list->model()->index(row, 0);
        const QString link = QString::fromUtf8(tools[static_cast<std::size_t>(row)].url);
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), "Open " + link + " in your browser");
        EXPECT_EQ(index.data(RowButtonDelegate::buttonTextRole).toString(), "Visit");

        // The button is painted by the delegate and is no widget of its own, so the test asks the
        // delegate for its rectangle and clicks there in the viewport, which receives an item
        // view's mouse events. The rectangle must lie inside the viewport for the click to reach
        // it.
        const auto button = view->toolDelegate()->buttonRectIn(*list, index);
        ASSERT_TRUE(list->viewport()->rect().contains(button)) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
        // Counted after each click: row 0 leaves one link and row 1 leaves two. A click that
        // opened nothing, or two links, would break the sequence.
        ASSERT_EQ(links.opened.size(), static_cast<std::size_t>(row + 1));
        EXPECT_EQ(links.opened.back(), QUrl(link));
        EXPECT_TRUE(view->isVisible());
    }
    // A click beside the button opens nothing.
    const auto first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.topLeft() + QPoint(20, 20));
    EXPECT_EQ(links.opened.size(), tools.size());
}

TEST_F(MoreTools, TabReachesTheToolsAndReturnOrSpaceVisitsTheFocusedOne)
{
    const auto view = makeView();
    view->activateWindow();
    // Keyboard focus is only reported for widgets in the active window, so the focus check below
    // depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* list = test::namedChild<FittedListView>(*view, "toolList");
    const auto tools = MakerTools::all();
    ASSERT_GE(tools.size(), 2u);
    // Reading order: "Done" in the header, then the rows.
    test::namedChild<QPushButton>(*view, "doneButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(test::namedChild<QPushButton>(*view, "doneButton"), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    test::grabInBothPalettes(view.get(), "more-tools-focused-row");

    // Each step moves the current row and then presses a key. Home selects row 0, Down goes to row
    // 1 and Up returns to row 0, so the list needs at least two tools. Key_Return is the main key
    // and Key_Enter the one on the keypad.
    const struct {
        Qt::Key move;
        Qt::Key press;
        std::size_t visited;
    } steps[] = {
        {Qt::Key_Home, Qt::Key_Return, 0},
        {Qt::Key_Down, Qt::Key_Space, 1},
        {Qt::Key_Up, Qt::Key_Enter, 0},
    };
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        QTest::keyClick(list, steps[step].move);
        QTest::keyClick(list, steps[step].press);
        ASSERT_EQ(links.opened.size(), step + 1);
        EXPECT_EQ(links.opened.back(), QUrl(QString::fromUtf8(tools[steps[step].visited].url)));
        EXPECT_TRUE(view->isVisible());
    }
}

TEST_F(MoreTools, ALongTaglineWrapsIntoATallerRowAndTheSheetKeepsItsWidth)
{
    const auto view = makeView();
    EXPECT_EQ(view->width(), MoreToolsView::sheetWidth);
    auto* list = test::namedChild<FittedListView>(*view, "toolList");
    // The extremes start the wrong way round so that the first row sets both. With no rows at all,
    // the comparison after the loop fails instead of passing unnoticed.
    int shortest = INT_MAX;
    int tallest = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const auto rect = list->visualRect(list->model()->index(row, 0));
        shortest = std::min(shortest, rect.height());
        tallest = std::max(tallest, rect.height());
        // Every row is shown whole, without scrolling.
        EXPECT_LE(rect.bottom(), list->viewport()->height()) << row;
        EXPECT_LE(rect.right(), list->viewport()->width()) << row;
    }
    // The widths are the same for all rows, so a difference in height shows that at least one
    // tagline wrapped while another took fewer lines.
    EXPECT_GT(tallest, shortest);
    EXPECT_TRUE(test::untranslatedTexts(view.get()).isEmpty())
        << test::untranslatedTexts(view.get()).join("\n").toStdString();
    test::grabInBothPalettes(view.get(), "more-tools");
}

TEST_F(MoreTools, TheHelpMenuOpensItAndDoneOrEscapeCloseIt)
{
    auto& window = app.window();
    // The first pass closes with the button, the second with Escape. The second pass also shows
    // that the sheet can be opened again after it was closed.
    for (const bool escape : {false, true}) {
        test::namedChild<QAction>(window, "moreToolsAction")->trigger();
        auto* sheet = qobject_cast<MoreToolsView*>(window.presentedSheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(app.appState().showMoreTools());
        QPointer<MoreToolsView> watched(sheet);
        if (escape) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        } else {
            QTest::mouseClick(test::namedChild<QPushButton>(*sheet, "doneButton"), Qt::LeftButton);
        }
        // Closing also deletes the sheet, though not necessarily at once. The wait goes through
        // the QPointer, since the plain pointer must not be used after that, and the flag in the
        // application state has to be cleared by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 5000));
        EXPECT_FALSE(app.appState().showMoreTools());
    }
}

} // namespace
} // namespace quillmark
