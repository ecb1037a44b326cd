#include "sheets/more_tools_view.hpp"

namespace quillmark {

MoreToolsView::MoreToolsView(const WorkspaceEnvironment&, QWidget* parent) : QDialog(parent)
{
}

} // namespace quillmark
