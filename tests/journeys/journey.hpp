#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolBar>

#include "storage/keychain_service.hpp"
#include "storage/uuid.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "support/ui/named_child.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/ui/view_parts.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "window/row_actions_delegate.hpp"
#include "window/sidebar_view.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark::test {

// The whole application as a user meets it: the real window over the real
// storage clients, the Secret Service of tests/services (each test with a
// keyring service of its own) and a fresh settings store. Only the file
// panels are answered by the test. A journey drives the widgets and checks
// the outcome on the servers themselves.
class JourneyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QM_REQUIRE_SERVICE("QM_S3_ENDPOINT");
        QM_REQUIRE_SERVICE("QM_WEBDAV_URL");
        QM_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        test::quietLaunch(defaults.settings());
    }

    void TearDown() override
    {
        app.reset();
        for (const auto& id : savedSecrets) {
            try {
                keychain.deleteSecret(id);
            } catch (const std::exception&) {
            }
        }
    }

    // Starts the application and waits until both panes show their first listing.
    void startAndShow()
    {
        app = std::make_unique<QuillmarkApp>(defaults.settings(), keychain, &dialogs);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        waitForPanes();
    }

    void waitForPanes()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return appState().leftPane().hasLoadedOnce() && appState().rightPane().hasLoadedOnce() &&
                       !appState().leftPane().isLoading() && !appState().rightPane().isLoading();
            },
            10000));
    }

    // The steps a user takes in the window ---------------------------------

    // The toolbar's button for the window's action of that name.
    void clickToolbarButton(const char* actionName)
    {
        auto* toolbar = window().findChild<QToolBar*>(QStringLiteral("workspaceToolbar"));
        ASSERT_NE(toolbar, nullptr);
        auto* button = toolbar->widgetForAction(test::namedChild<QAction>(window(), actionName));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Replaces a sheet's field text by typing, as a user does.
    static void type(QWidget& sheet, const char* field, const QString& text)
    {
        auto* edit = sheet.findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(edit, nullptr) << field;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // Picks a kind from the picker's list, as a user does: a click opens it, a click on the row chooses.
    static void pickKind(QWidget& sheet, StorageProtocol kind)
    {
        auto* picker = sheet.findChild<QComboBox*>(QStringLiteral("protocolPicker"));
        ASSERT_NE(picker, nullptr);
        const auto wanted = QString::fromUtf8(kind.rawValue().data(), static_cast<qsizetype>(kind.rawValue().size()));
        QTest::mouseClick(picker, Qt::LeftButton);
        auto* list = picker->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 2000));
        const auto row = list->model()->index(picker->findText(wanted), 0);
        ASSERT_TRUE(row.isValid()) << wanted.toStdString();
        // The list ignores a release that comes too soon after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(list->viewport(), list->visualRect(row).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 2000));
        ASSERT_EQ(picker->currentText(), wanted);
    }

    // Opens a bookmark in a pane: the pane chosen under "Open in", then a click on its row.
    void openFromSidebar(const std::string& name, PaneSide side)
    {
        auto& sidebar = *test::namedChild<SidebarView>(window(), "sidebar");
        QTest::mouseClick(test::openInSegmentOf(sidebar, side), Qt::LeftButton);
        auto* list = test::namedChild<QListView>(sidebar, "sidebarBookmarks");
        int row = 0;
        while (row < list->model()->rowCount() &&
               list->model()->index(row, 0).data().toString().toStdString() != name) {
            ++row;
        }
        ASSERT_LT(row, list->model()->rowCount()) << name << " is not in the sidebar";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
    }

    // The display row of the pane's item with this name, or -1.
    int rowOf(PaneSide side, const std::string& name)
    {
        const auto& state = appState().pane(side);
        for (std::size_t row = 0; row < state.displayItemCount(); ++row) {
            if (state.displayItemAt(row).name() == name) {
                return static_cast<int>(row);
            }
        }
        return -1;
    }

    // A click on one of a row's buttons, found where the delegate paints it.
    void clickRowButton(PaneSide side, const std::string& name, RowActionsDelegate::Action action)
    {
        auto* table = test::namedChild<FileTableView>(pane(side), "fileTable");
        const int row = rowOf(side, name);
        ASSERT_GE(row, 0) << name;
        const auto actions = table->rowActions()->actionsAt(table->model()->index(row, FileTableModel::actionsColumn));
        const auto found = std::find(actions.begin(), actions.end(), action);
        ASSERT_NE(found, actions.end()) << name << " has no such button";
        const auto position = static_cast<std::size_t>(found - actions.begin());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->actionButtonRect(row, position).center());
    }

    // Remembers a bookmark whose secret the test stored, so it is removed afterwards.
    void forgetSecretAfterwards(const Uuid& id) { savedSecrets.push_back(id); }

    DualPaneWorkspaceView& window() { return app->window(); }
    AppState& appState() { return app->appState(); }
    FilePaneView& pane(PaneSide side) { return *test::filePaneOf(window(), side); }

    const std::string keyringService = "com.quillmark.journeys." + Uuid::generate().uuidString();
    KeychainService keychain{keyringService};
    TemporarySettings defaults;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<QuillmarkApp> app;
    std::vector<Uuid> savedSecrets;
};

} // namespace quillmark::test
