#pragma once

#include <QSettings>

#include "storage/date.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/update_checker.hpp"

namespace quillmark::test {

// Settings under which a launch sends no usage event and finds the release
// check done a moment ago: nothing leaves the machine.
inline void quietLaunch(QSettings& settings)
{
    settings.setValue(AnonymousTelemetry::telemetryEnabledKey, false);
    settings.setValue(UpdateChecker::lastUpdateCheckKey, Date::now().timeIntervalSince1970());
}

} // namespace quillmark::test
