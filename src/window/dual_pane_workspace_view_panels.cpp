#include "window/dual_pane_workspace_view.hpp"

namespace quillmark {

// The sidebar's panels arrive with the sidebar.
void DualPaneWorkspaceView::chooseLocalFolderForPane(PaneSide)
{
}

void DualPaneWorkspaceView::importSSHConfigPanel()
{
}

} // namespace quillmark
