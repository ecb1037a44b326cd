#pragma once

#include <QDialog>

#include <optional>

#include "storage/connection_bookmark.hpp"
#include "window/workspace_environment.hpp"

namespace quillmark {

// Adds or edits a connection bookmark (filled by its own change).
class BookmarkEditorSheet : public QDialog {
    Q_OBJECT

public:
    BookmarkEditorSheet(const WorkspaceEnvironment& environment, std::optional<ConnectionBookmark> existingBookmark,
                        QWidget* parent = nullptr);
};

} // namespace quillmark
