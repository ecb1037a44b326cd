#pragma once

#include <QCoroTask>

#include "workspace/alert.hpp"

namespace quillmark {

// Shows alerts for the workspace's services. The window layer implements it
// with a window-modal QMessageBox that it opens (never exec()s) and whose
// finished signal it awaits, so a coroutine can wait for the answer without
// blocking the GUI thread. Called on the GUI thread.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Completes when the user has closed the alert, with the index in
    // alert.buttons of the button that closed it (-1 when none did).
    virtual QCoro::Task<int> present(Alert alert) = 0;
};

} // namespace quillmark
