/*
 * Wires the process's long-lived objects together and governs how they start and stop. The
 * constructor makes the services, gathers them in a WorkspaceEnvironment, and only then makes the
 * window that works on it. The window's first showing starts the launch task, while quitting or
 * destruction stops the work of the AppState.
 */
#include "window/quillmark_app.hpp"

#include <QApplication>
#include <QTranslator>

#include "window/desktop_file_dialogs.hpp"
#include "window/desktop_link_opener.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/message_box_alert_presenter.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark {

// Members are initialized in the order the header declares them. The update checker takes the
// alerts and the links by dereferencing their pointers, so both must stay declared before it.
QuillmarkApp::QuillmarkApp(QSettings& settings, const KeychainService& keychain, FileDialogs* fileDialogs,
                           AppState::ClientFactory clientFactory, QObject* parent)
    : QObject(parent), m_appState(std::make_unique<AppState>(keychain, settings, std::move(clientFactory))),
      m_alerts(std::make_unique<MessageBoxAlertPresenter>()), m_links(std::make_unique<DesktopLinkOpener>()),
      m_telemetry(std::make_unique<AnonymousTelemetry>(settings)),
      m_updateChecker(std::make_unique<UpdateChecker>(settings, *m_alerts, *m_links))
{
    // A passed-in object stays the caller's; only the fallback made here is owned.
    if (fileDialogs == nullptr) {
        m_desktopFileDialogs = std::make_unique<DesktopFileDialogs>();
        fileDialogs = m_desktopFileDialogs.get();
    }
    m_environment = std::make_unique<WorkspaceEnvironment>(
        WorkspaceEnvironment{*m_appState, *m_telemetry, *m_updateChecker, *fileDialogs, *m_links});
    // Every window and dialog of the process shows it, the About box too.
    if (qApp != nullptr) {
        QApplication::setWindowIcon(applicationIcon());
    }
    m_window = std::make_unique<DualPaneWorkspaceView>(*m_environment);
    m_window->setWindowIcon(applicationIcon());
    // The presenter had to exist before the window, for the update checker; from here on its boxes
    // are modal to the window.
    m_alerts->setWindow(m_window.get());
    connect(m_window.get(), &DualPaneWorkspaceView::firstShown, this, &QuillmarkApp::runLaunchTask);
    // Quitting must not wait behind a request that hangs: everything is told
    // to stop before any worker is waited for.
    if (qApp != nullptr) {
        connect(qApp, &QCoreApplication::aboutToQuit, m_appState.get(), &AppState::stopAllWork);
    }
}

// Work is told to stop while the window and the services still exist, then the window goes before
// the services. After a normal quit stopAllWork has already run through aboutToQuit, so it must
// bear a second call.
QuillmarkApp::~QuillmarkApp()
{
    m_appState->stopAllWork();
    m_window.reset();
}

void QuillmarkApp::runLaunchTask()
{
    m_telemetry->track(AnonymousTelemetry::Event::launch());
    // It decides by itself whether a check is due; the task frees itself.
    m_updateChecker->checkSilentlyIfNeeded();
}

QIcon QuillmarkApp::applicationIcon()
{
    return QIcon(QStringLiteral(":/icons/quillmark.svg"));
}

bool QuillmarkApp::installTranslations()
{
    // Once loaded, the translator belongs to the application object, so a QApplication must exist
    // before this call.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral(":/i18n/quillmark_en.qm"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void QuillmarkApp::setUpApplication()
{
    // A default-constructed QSettings picks its file by the organization and application names, so
    // they must be set before one is made.
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmark"));
    QApplication::setDesktopFileName(QStringLiteral("quillmark"));
    installTranslations();
}

} // namespace quillmark
