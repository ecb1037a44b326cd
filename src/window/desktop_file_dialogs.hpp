#pragma once

#include "window/file_dialogs.hpp"

namespace quillmark {

// The file panels of the desktop, through QFileDialog.
class DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::vector<std::filesystem::path>> open(QWidget* parent, OpenRequest request) override;
    QCoro::Task<std::optional<std::filesystem::path>> save(QWidget* parent, SaveRequest request) override;
};

} // namespace quillmark
