/*
 * Builds the name form in code and sends the typed name out through createRequested. Both ways of
 * closing clear the field, so the same dialog can be shown again empty.
 */
#include "window/new_folder_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ui_text.hpp"

namespace quillmark {

NewFolderDialog::NewFolderDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(uiText("New Folder"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    auto* title = new QLabel(uiText("New Folder"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    m_nameField = new QLineEdit(this);
    m_nameField->setPlaceholderText(uiText("Folder name"));
    m_nameField->setMinimumWidth(240);
    layout->addWidget(m_nameField);

    auto* buttons = new QDialogButtonBox(this);
    m_cancelButton = buttons->addButton(uiText("Cancel"), QDialogButtonBox::RejectRole);
    m_createButton = buttons->addButton(uiText("Create"), QDialogButtonBox::AcceptRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_createButton->setObjectName(QStringLiteral("createButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Return away from "Create".
    m_cancelButton->setAutoDefault(false);
    m_createButton->setAutoDefault(false);
    // As in an alert, Return in the name field creates the folder.
    m_createButton->setDefault(true);
    layout->addWidget(buttons);

    connect(m_createButton, &QPushButton::clicked, this, &NewFolderDialog::create);
    connect(m_cancelButton, &QPushButton::clicked, this, &NewFolderDialog::reject);
}

void NewFolderDialog::create()
{
    // The name is copied before the field is cleared, and the dialog is accepted before the signal
    // goes out, so a slot that opens another window finds this one already closed.
    const auto name = m_nameField->text().toStdString();
    m_nameField->clear();
    accept();
    emit createRequested(name);
}

// Escape and the window's close button reach QDialog::reject as well, so overriding it clears the
// field for them too.
void NewFolderDialog::reject()
{
    m_nameField->clear();
    QDialog::reject();
}

} // namespace quillmark
