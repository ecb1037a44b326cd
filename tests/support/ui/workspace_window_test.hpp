#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QDateTime>
#include <QTest>

#include "support/qt/quiet_launch.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark::test {

// The whole application over a temporary settings store, with the file
// panels answered by the test. Usage events are off and the release check
// has just run, so starting the window sends nothing anywhere.
class WorkspaceWindowTest : public ::testing::Test {
protected:
    WorkspaceWindowTest() { quietLaunch(defaults.settings()); }

    // Builds the application; keychain and client factory as the test needs.
    QuillmarkApp& start(AppState::ClientFactory clientFactory = {})
    {
        app = std::make_unique<QuillmarkApp>(defaults.settings(), *keychain, &fileDialogs, std::move(clientFactory));
        return *app;
    }

    // Builds the application with the desktop's own file panels; the test
    // answers them through their widgets, as a user does.
    QuillmarkApp& startWithDesktopPanels()
    {
        app = std::make_unique<QuillmarkApp>(defaults.settings(), *keychain, nullptr);
        return *app;
    }

    // True once both panes show their first listing and load nothing more.
    bool waitUntilPanesListed()
    {
        return QTest::qWaitFor(
            [&] {
                const auto& left = appState().leftPane();
                const auto& right = appState().rightPane();
                return left.hasLoadedOnce() && right.hasLoadedOnce() && !left.isLoading() && !right.isLoading();
            },
            10000);
    }

    DualPaneWorkspaceView& window() { return app->window(); }
    AppState& appState() { return app->appState(); }

    TemporarySettings defaults;
    std::unique_ptr<KeychainService> keychain = std::make_unique<UntouchableKeychain>();
    ScriptedFileDialogs fileDialogs;
    std::unique_ptr<QuillmarkApp> app;
};

} // namespace quillmark::test
