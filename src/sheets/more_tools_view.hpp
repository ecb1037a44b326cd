#pragma once

#include <QDialog>

#include "widgets/workspace_environment.hpp"

class QPushButton;

namespace quillmark {

class FittedListView;
class ToolListModel;
class ToolRowDelegate;

// The maker's other applications, one row each, with a button that opens
// the application's page in the browser.
class MoreToolsView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 500;

    explicit MoreToolsView(const WorkspaceEnvironment& environment, QWidget* parent = nullptr);

    const ToolRowDelegate* toolDelegate() const { return m_toolDelegate; }

private:
    const WorkspaceEnvironment& m_environment;
    ToolListModel* m_toolModel = nullptr;
    ToolRowDelegate* m_toolDelegate = nullptr;
    FittedListView* m_toolList = nullptr;
    QPushButton* m_doneButton = nullptr;
};

} // namespace quillmark
