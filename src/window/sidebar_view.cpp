#include "window/sidebar_view.hpp"

namespace quillmark {

SidebarView::SidebarView(const WorkspaceEnvironment&, DualPaneWorkspaceView&, QWidget* parent) : QWidget(parent)
{
}

} // namespace quillmark
