#pragma once

#include <QPointer>
#include <QWidget>

#include "workspace/alert_presenter.hpp"

namespace quillmark {

// Shows the workspace's alerts as window-modal message boxes over one window
// (an application-modal box while the window is not there yet).
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void setWindow(QWidget* window) { m_window = window; }

    QCoro::Task<int> present(Alert alert) override;

private:
    QPointer<QWidget> m_window;
};

} // namespace quillmark
