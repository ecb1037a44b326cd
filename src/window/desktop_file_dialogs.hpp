#pragma once

#include <array>
#include <filesystem>

#include "widgets/file_dialogs.hpp"

namespace quillmark {

// The file panels of the desktop, through QFileDialog. A panel starts in the
// folder its request names, else where the user last chose in that kind of
// panel (open files, open folder, save), else in the home folder; never in
// the process's working directory.
class DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::vector<std::filesystem::path>> open(QWidget* parent, OpenRequest request) override;
    QCoro::Task<std::optional<std::filesystem::path>> save(QWidget* parent, SaveRequest request) override;

private:
    enum class Kind { openFiles, openFolder, save };

    std::filesystem::path startFolder(Kind kind, const std::filesystem::path& requested) const;
    void rememberChoice(Kind kind, const std::filesystem::path& chosen);

    std::array<std::filesystem::path, 3> m_lastChosenFolders;
};

} // namespace quillmark
