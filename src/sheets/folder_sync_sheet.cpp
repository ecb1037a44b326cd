#include "sheets/folder_sync_sheet.hpp"

namespace quillmark {

FolderSyncSheet::FolderSyncSheet(const WorkspaceEnvironment&, QWidget* parent) : QDialog(parent)
{
}

} // namespace quillmark
