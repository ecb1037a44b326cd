#include "sheets/chest_export_import_sheet.hpp"

namespace quillmark {

ChestExportImportSheet::ChestExportImportSheet(const WorkspaceEnvironment&, QWidget* parent) : QDialog(parent)
{
}

} // namespace quillmark
