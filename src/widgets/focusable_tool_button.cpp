/*
 * Lets QToolButton paint itself, then lays the focus ring over the result while the button has
 * keyboard focus; drawn earlier, the ring could be covered.
 */
#include "widgets/focusable_tool_button.hpp"

#include <QPainter>

#include "widgets/focus_ring.hpp"

namespace quillmark {

FocusableToolButton::FocusableToolButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
}

void FocusableToolButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        FocusRing::paint(&painter, rect(), FocusRing::color(palette()), 3.0);
    }
}

} // namespace quillmark
