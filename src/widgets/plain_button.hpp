#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace quillmark {

// A push button that Return never presses: only a view's default action may
// be the default, and a focused button does not take it over.
QPushButton* plainButton(const QString& text, QWidget* parent);

} // namespace quillmark
