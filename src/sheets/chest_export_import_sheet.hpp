#pragma once

#include <QDialog>

#include "window/workspace_environment.hpp"

namespace quillmark {

// Exports and imports the encrypted archive and runs batch presets (filled by its own change).
class ChestExportImportSheet : public QDialog {
    Q_OBJECT

public:
    explicit ChestExportImportSheet(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace quillmark
