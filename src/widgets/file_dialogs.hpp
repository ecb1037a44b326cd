#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include <QString>

#include <QCoroTask>

class QWidget;

namespace quillmark {

// The desktop's file panels, as the views ask for them. The window uses the
// real panels; tests answer in their place. Each panel opens window-modal
// over its parent and the task completes when the user has answered, so a
// view never blocks the GUI thread while a panel is up.
class FileDialogs {
public:
    struct OpenRequest {
        // The accept button's title ("Upload", "Open in Left Pane", …).
        QString prompt;
        // Files, or folders only.
        bool choosesFolders = false;
        bool allowsMultipleSelection = false;
        bool showsHiddenFiles = false;
        // Where the panel starts; empty for the panel's own choice.
        std::filesystem::path directory;
    };

    struct SaveRequest {
        QString prompt;
        QString proposedName;
        std::filesystem::path directory;
    };

    virtual ~FileDialogs() = default;

    // The chosen paths in the panel's order; empty when cancelled.
    virtual QCoro::Task<std::vector<std::filesystem::path>> open(QWidget* parent, OpenRequest request) = 0;
    // The chosen file to write; absent when cancelled.
    virtual QCoro::Task<std::optional<std::filesystem::path>> save(QWidget* parent, SaveRequest request) = 0;
};

} // namespace quillmark
