#include "window/transfer_queue_view.hpp"

namespace quillmark {

TransferQueueView::TransferQueueView(const WorkspaceEnvironment&, QWidget* parent) : QWidget(parent)
{
}

} // namespace quillmark
