#include "window/file_pane_view.hpp"

namespace quillmark {

FilePaneView::FilePaneView(const WorkspaceEnvironment&, PaneSide, std::function<void(const StorageItem&)>,
                           QWidget* parent)
    : QWidget(parent)
{
}

} // namespace quillmark
