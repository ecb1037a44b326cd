#pragma once

#include <QWidget>

#include "window/workspace_environment.hpp"

namespace quillmark {
class DualPaneWorkspaceView;
}

namespace quillmark {

// The bookmark sidebar (its place in the window; filled by its own change).
class SidebarView : public QWidget {
    Q_OBJECT

public:
    SidebarView(const WorkspaceEnvironment& environment, DualPaneWorkspaceView& window, QWidget* parent = nullptr);
};

} // namespace quillmark
