#pragma once

#include <QDialog>

#include "window/workspace_environment.hpp"

namespace quillmark {

// The maker's other tools (filled by its own change).
class MoreToolsView : public QDialog {
    Q_OBJECT

public:
    explicit MoreToolsView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace quillmark
