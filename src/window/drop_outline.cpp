/*
 * Draws a rounded accent frame over its parent, without a background of its own. It starts hidden,
 * and an event filter on the parent keeps it at the parent's size through every resize.
 */
#include "window/drop_outline.hpp"

#include <QEvent>
#include <QPainter>

#include "widgets/ui_colors.hpp"

namespace quillmark {

DropOutline::DropOutline(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The parent is dereferenced here and below, so it must not be null.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    hide();
}

void DropOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(UiColors::accent(palette()), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 2, then by half the line so the whole stroke stays inside.
    painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
}

bool DropOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillmark
