#pragma once

#include <chrono>

#include <QSettings>
#include <QUrl>

namespace quillmark {

// Readers for the addresses and time-outs of the maker's services, which
// live in the settings so that a build or a test can point them elsewhere.
// An unset or unusable value gives the fallback.
QUrl urlSetting(const QSettings& settings, const char* key, const char* fallback);
std::chrono::seconds secondsSetting(const QSettings& settings, const char* key, std::chrono::seconds fallback);

} // namespace quillmark
