#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QDateTime>
#include <QTest>

#include "storage/keychain_service.hpp"
#include "storage/uuid.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/services.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/file_pane_view.hpp"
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
        quietSettings(defaults.settings());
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

    // Usage events off and the release check just run: nothing leaves the machine.
    static void quietSettings(QSettings& settings)
    {
        settings.setValue(AnonymousTelemetry::telemetryEnabledKey, false);
        settings.setValue(UpdateChecker::lastUpdateCheckKey, static_cast<double>(QDateTime::currentSecsSinceEpoch()));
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

    // Remembers a bookmark whose secret the test stored, so it is removed afterwards.
    void forgetSecretAfterwards(const Uuid& id) { savedSecrets.push_back(id); }

    DualPaneWorkspaceView& window() { return app->window(); }
    AppState& appState() { return app->appState(); }
    FilePaneView& pane(PaneSide side) { return *window().filePane(side); }

    const std::string keyringService = "com.quillmark.journeys." + Uuid::generate().uuidString();
    KeychainService keychain{keyringService};
    TemporarySettings defaults;
    ScriptedFileDialogs dialogs;
    std::unique_ptr<QuillmarkApp> app;
    std::vector<Uuid> savedSecrets;
};

} // namespace quillmark::test
