#pragma once

#include <QSettings>

#include "storage/date.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "window/desktop_link_opener.hpp"
#include "window/message_box_alert_presenter.hpp"
#include "widgets/workspace_environment.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark::test {

// What a view built alone over a workspace reads besides it: quiet usage
// events and release check, and file panels the test answers.
class ViewEnvironment {
public:
    ViewEnvironment(AppState& appState, QSettings& settings)
        : m_telemetry((quietLaunch(settings), settings)),
          m_updateChecker(settings, m_alerts, m_links), m_environment{appState, m_telemetry, m_updateChecker, dialogs,
                                                                      m_links}
    {
    }

    const WorkspaceEnvironment& environment() const { return m_environment; }

    ScriptedFileDialogs dialogs;

private:
    MessageBoxAlertPresenter m_alerts;
    DesktopLinkOpener m_links;
    AnonymousTelemetry m_telemetry;
    UpdateChecker m_updateChecker;
    WorkspaceEnvironment m_environment;
};

} // namespace quillmark::test
