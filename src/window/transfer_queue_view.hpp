#pragma once

#include <QWidget>

#include "window/workspace_environment.hpp"

namespace quillmark {

// The transfer drawer (its place in the window; filled by its own change).
class TransferQueueView : public QWidget {
    Q_OBJECT

public:
    explicit TransferQueueView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace quillmark
