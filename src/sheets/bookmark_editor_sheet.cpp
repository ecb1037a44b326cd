#include "sheets/bookmark_editor_sheet.hpp"

namespace quillmark {

BookmarkEditorSheet::BookmarkEditorSheet(const WorkspaceEnvironment&, std::optional<ConnectionBookmark>,
                                         QWidget* parent)
    : QDialog(parent)
{
}

} // namespace quillmark
