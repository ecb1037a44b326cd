#include "window/desktop_file_dialogs.hpp"

#include <QFileDialog>
#include <QPointer>

#include <QCoroSignal>

namespace quillmark {

namespace {

QFileDialog* makePanel(QWidget* parent, const QString& prompt, const std::filesystem::path& directory)
{
    auto* panel = new QFileDialog(parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setLabelText(QFileDialog::Accept, prompt);
    panel->setWindowTitle(prompt);
    if (!directory.empty()) {
        panel->setDirectory(QString::fromStdString(directory.string()));
    }
    return panel;
}

std::filesystem::path pathOf(const QString& file)
{
    return std::filesystem::path(file.toStdString());
}

} // namespace

QCoro::Task<std::vector<std::filesystem::path>> DesktopFileDialogs::open(QWidget* parent, OpenRequest request)
{
    QPointer<QFileDialog> panel = makePanel(parent, request.prompt, request.directory);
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
    panel->open();
    const int result = co_await qCoro(panel.data(), &QDialog::finished);
    std::vector<std::filesystem::path> chosen;
    if (panel && result == QDialog::Accepted) {
        for (const auto& file : panel->selectedFiles()) {
            chosen.push_back(pathOf(file));
        }
    }
    co_return chosen;
}

QCoro::Task<std::optional<std::filesystem::path>> DesktopFileDialogs::save(QWidget* parent, SaveRequest request)
{
    QPointer<QFileDialog> panel = makePanel(parent, request.prompt, request.directory);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(request.proposedName);
    panel->open();
    const int result = co_await qCoro(panel.data(), &QDialog::finished);
    if (!panel || result != QDialog::Accepted || panel->selectedFiles().isEmpty()) {
        co_return std::nullopt;
    }
    co_return pathOf(panel->selectedFiles().front());
}

} // namespace quillmark
