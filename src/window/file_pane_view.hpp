#pragma once

#include <QWidget>

#include <functional>

#include "storage/storage_item.hpp"
#include "window/workspace_environment.hpp"
#include "workspace/pane_side.hpp"

namespace quillmark {

// One file pane (its place in the window; filled by its own change).
class FilePaneView : public QWidget {
    Q_OBJECT

public:
    FilePaneView(const WorkspaceEnvironment& environment, PaneSide side,
                 std::function<void(const StorageItem&)> onPresign, QWidget* parent = nullptr);
};

} // namespace quillmark
