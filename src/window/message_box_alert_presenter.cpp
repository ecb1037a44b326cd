/*
 * Shows an Alert as a QMessageBox, suspends the calling coroutine until the box has finished, and
 * answers with the clicked button's position in the alert's own list, or -1 when there is none to
 * name.
 */
#include "window/message_box_alert_presenter.hpp"

#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <QCoroSignal>

namespace quillmark {

QCoro::Task<int> MessageBoxAlertPresenter::present(Alert alert)
{
    // The box deletes itself on close and its parent window may take it down as well, so it is
    // held by a QPointer and checked again after the wait.
    QPointer<QMessageBox> box = new QMessageBox(m_window.data());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Quillmark"));
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    std::vector<QAbstractButton*> buttons;
    for (const auto& title : alert.buttons) {
        // With two titles, the first becomes the accept button and answers Return, and the last
        // answers Escape; a single title does both.
        auto* button = box->addButton(title, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
        box->setEscapeButton(buttons.back());
    }
    box->open();
    co_await qCoro(box.data(), &QDialog::finished);
    if (!box) {
        co_return -1;
    }
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box->clickedButton() == buttons[index]) {
            co_return static_cast<int>(index);
        }
    }
    co_return -1;
}

} // namespace quillmark
