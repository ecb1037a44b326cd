#pragma once

#include <QDialog>

#include "storage/storage_item.hpp"
#include "window/workspace_environment.hpp"
#include "workspace/pane_side.hpp"

namespace quillmark {

// Makes and copies a presigned link for one file (filled by its own change).
class PresignedURLSheet : public QDialog {
    Q_OBJECT

public:
    PresignedURLSheet(const WorkspaceEnvironment& environment, StorageItem item, PaneSide side,
                      QWidget* parent = nullptr);
};

} // namespace quillmark
