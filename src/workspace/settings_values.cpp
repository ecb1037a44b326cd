/*
 * Reads settings with a given value behind each: blank URL text counts as unset.
 */
#include "workspace/settings_values.hpp"

#include <QString>
#include <QVariant>

namespace quillmark {

QUrl urlSetting(const QSettings& settings, const char* key, const char* fallback)
{
    const auto text = settings.value(key).toString().trimmed();
    return QUrl(text.isEmpty() ? QString::fromUtf8(fallback) : text, QUrl::StrictMode);
}

std::chrono::seconds secondsSetting(const QSettings& settings, const char* key, std::chrono::seconds fallback)
{
    bool ok = false;
    const auto seconds = settings.value(key).toInt(&ok);
    // "0", "-5" and "abc" all give the fallback, while "30" gives 30 seconds.
    return ok && seconds > 0 ? std::chrono::seconds(seconds) : fallback;
}

} // namespace quillmark
