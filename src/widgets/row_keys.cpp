/*
 * Decides from the key and its modifiers alone whether an event works a row's button or its menu.
 */
#include "widgets/row_keys.hpp"

#include <QKeyEvent>

namespace quillmark {

namespace {

bool isPlain(const QKeyEvent& event)
{
    // Qt marks keypad keys with a modifier of their own, which would otherwise rule out the
    // keypad's Enter.
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

bool RowKeys::pressesButton(const QKeyEvent& event)
{
    const auto key = event.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && isPlain(event);
}

bool RowKeys::opensMenu(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Menu && isPlain(event)) ||
           (event.key() == Qt::Key_F10 && event.modifiers() == Qt::ShiftModifier);
}

} // namespace quillmark
