#include "sheets/presigned_url_sheet.hpp"

namespace quillmark {

PresignedURLSheet::PresignedURLSheet(const WorkspaceEnvironment&, StorageItem, PaneSide, QWidget* parent)
    : QDialog(parent)
{
}

} // namespace quillmark
