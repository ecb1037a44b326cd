#pragma once

#include <memory>

#include <QIcon>
#include <QObject>
#include <QSettings>

#include "storage/keychain_service.hpp"
#include "widgets/workspace_environment.hpp"
#include "workspace/app_state.hpp"

namespace quillmark {

class AnonymousTelemetry;
class DesktopLinkOpener;
class DualPaneWorkspaceView;
class MessageBoxAlertPresenter;
class UpdateChecker;

// The composition root: the one workspace of the process, the release check
// and the usage events, the desktop services they talk through, and the
// window. Made once, after the QApplication.
class QuillmarkApp : public QObject {
    Q_OBJECT

public:
    // The settings store and the keychain must outlive the application.
    // fileDialogs replaces the desktop's panels (tests answer them);
    // clientFactory, when given, replaces the storage client factory.
    QuillmarkApp(QSettings& settings, const KeychainService& keychain, FileDialogs* fileDialogs = nullptr,
                 AppState::ClientFactory clientFactory = {}, QObject* parent = nullptr);
    // The window goes first, then the work it showed is stopped and awaited.
    ~QuillmarkApp() override;

    AppState& appState() { return *m_appState; }
    AnonymousTelemetry& telemetry() { return *m_telemetry; }
    UpdateChecker& updateChecker() { return *m_updateChecker; }
    DualPaneWorkspaceView& window() { return *m_window; }
    const WorkspaceEnvironment& environment() const { return *m_environment; }

    // Loads the English catalogue into the application; false when it is missing.
    static bool installTranslations();
    // The application's own icon, bundled with the program.
    static QIcon applicationIcon();
    // Names the application for the desktop and installs the catalogue: what
    // the program does with its QApplication before making the workspace.
    static void setUpApplication();

private:
    // The launch usage event, then the silent release check.
    void runLaunchTask();

    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<MessageBoxAlertPresenter> m_alerts;
    std::unique_ptr<DesktopLinkOpener> m_links;
    std::unique_ptr<FileDialogs> m_desktopFileDialogs;
    std::unique_ptr<AnonymousTelemetry> m_telemetry;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<WorkspaceEnvironment> m_environment;
    std::unique_ptr<DualPaneWorkspaceView> m_window;
};

} // namespace quillmark
