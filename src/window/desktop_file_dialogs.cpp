#include "window/desktop_file_dialogs.hpp"

#include <system_error>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>

#include <QCoroSignal>

namespace quillmark {

namespace fs = std::filesystem;

namespace {

// No WA_DeleteOnClose: QCoro resumes the awaiting coroutine through a queued
// call, after the panel has closed, and the answer is read from the panel then.
QFileDialog* makePanel(QWidget* parent, const QString& prompt, const fs::path& directory)
{
    auto* panel = new QFileDialog(parent);
    panel->setWindowModality(Qt::WindowModal);
    panel->setWindowTitle(prompt);
    panel->setDirectory(QString::fromStdString(directory.string()));
    return panel;
}

// Set last: the accept and file modes put Qt's own words back on the button.
// Qt also relabels it "Open" while a folder is highlighted (the button then
// enters the folder); the prompt stays, as on the other desktops' panels.
void setPrompt(QFileDialog& panel, const QString& prompt)
{
    panel.setLabelText(QFileDialog::Accept, prompt);
    auto* buttons = panel.findChild<QDialogButtonBox*>();
    if (buttons == nullptr) {
        return;
    }
    const auto restore = [buttons, prompt] {
        for (auto* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole && button->text() != prompt) {
                button->setText(prompt);
            }
        }
    };
    // Qt relabels from these two; connected after Qt's own, so they run after it.
    if (auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        QObject::connect(name, &QLineEdit::textChanged, buttons, restore);
    }
    for (auto* view : panel.findChildren<QAbstractItemView*>()) {
        if (view->selectionModel() != nullptr) {
            QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, buttons, restore);
        }
    }
}

fs::path pathOf(const QString& file)
{
    return fs::path(file.toStdString());
}

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

} // namespace

fs::path DesktopFileDialogs::startFolder(Kind kind, const fs::path& requested) const
{
    if (isFolder(requested)) {
        return requested;
    }
    const auto& last = m_lastChosenFolders[static_cast<std::size_t>(kind)];
    if (isFolder(last)) {
        return last;
    }
    return fs::path(QDir::homePath().toStdString());
}

void DesktopFileDialogs::rememberChoice(Kind kind, const fs::path& chosen)
{
    // The folder the choice was made in: a chosen folder is shown again among
    // its neighbours, a chosen file beside its own.
    const auto folder = chosen.has_filename() ? chosen.parent_path() : chosen.parent_path().parent_path();
    if (!folder.empty()) {
        m_lastChosenFolders[static_cast<std::size_t>(kind)] = folder;
    }
}

QCoro::Task<std::vector<fs::path>> DesktopFileDialogs::open(QWidget* parent, OpenRequest request)
{
    const auto kind = request.choosesFolders ? Kind::openFolder : Kind::openFiles;
    QPointer<QFileDialog> panel = makePanel(parent, request.prompt, startFolder(kind, request.directory));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.choosesFolders) {
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
    } else {
        panel->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (request.showsHiddenFiles) {
        panel->setFilter(panel->filter() | QDir::Hidden);
    }
    setPrompt(*panel, request.prompt);
    panel->open();
    const int result = co_await qCoro(panel.data(), &QDialog::finished);
    std::vector<fs::path> chosen;
    if (!panel) {
        co_return chosen;
    }
    if (result == QDialog::Accepted) {
        for (const auto& file : panel->selectedFiles()) {
            chosen.push_back(pathOf(file));
        }
    }
    panel->deleteLater();
    // A panel with a folder of its own (the ssh import's ~/.ssh) says nothing
    // about where the user keeps files.
    if (!chosen.empty() && request.directory.empty()) {
        rememberChoice(kind, chosen.front());
    }
    co_return chosen;
}

QCoro::Task<std::optional<fs::path>> DesktopFileDialogs::save(QWidget* parent, SaveRequest request)
{
    QPointer<QFileDialog> panel = makePanel(parent, request.prompt, startFolder(Kind::save, request.directory));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(request.proposedName);
    setPrompt(*panel, request.prompt);
    panel->open();
    const int result = co_await qCoro(panel.data(), &QDialog::finished);
    if (!panel) {
        co_return std::nullopt;
    }
    std::optional<fs::path> chosen;
    if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty()) {
        chosen = pathOf(panel->selectedFiles().front());
    }
    panel->deleteLater();
    if (chosen && request.directory.empty()) {
        rememberChoice(Kind::save, *chosen);
    }
    co_return chosen;
}

} // namespace quillmark
