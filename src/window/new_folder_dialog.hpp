#pragma once

#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quillmark {

// The small "New Folder" alert of a pane: a name field, "Create" and
// "Cancel". Either button empties the field; "Create" hands the name on as
// typed, empty or blank included (the workspace decides what it makes of it).
class NewFolderDialog : public QDialog {
    Q_OBJECT

public:
    explicit NewFolderDialog(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_nameField; }

    void reject() override;

signals:
    void createRequested(const std::string& name);

private:
    void create();

    QLineEdit* m_nameField;
    QPushButton* m_createButton;
    QPushButton* m_cancelButton;
};

} // namespace quillmark
