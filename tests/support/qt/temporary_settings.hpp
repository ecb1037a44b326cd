#pragma once

#include <memory>

#include <QSettings>
#include <QTemporaryDir>

namespace quillmark::test {

// A user defaults store in a temporary INI file, never the user's own.
class TemporarySettings {
public:
    TemporarySettings() : m_settings(m_folder.filePath("defaults.ini"), QSettings::IniFormat) {}

    QSettings& settings() { return m_settings; }
    // A second store over the same file, as the next start of the program sees it.
    std::unique_ptr<QSettings> reopen() const
    {
        return std::make_unique<QSettings>(m_folder.filePath("defaults.ini"), QSettings::IniFormat);
    }

private:
    QTemporaryDir m_folder;
    QSettings m_settings;
};

} // namespace quillmark::test
