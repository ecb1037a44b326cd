/*
 * Builds a push button with autoDefault off, which Qt otherwise turns on inside a dialog.
 */
#include "widgets/plain_button.hpp"

#include <QPushButton>

namespace quillmark {

QPushButton* plainButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace quillmark
