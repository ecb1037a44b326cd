#pragma once

#include <QDialog>

#include "window/workspace_environment.hpp"

namespace quillmark {

// Previews and runs a folder sync between the panes (filled by its own change).
class FolderSyncSheet : public QDialog {
    Q_OBJECT

public:
    explicit FolderSyncSheet(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace quillmark
