/*
 * Picks the ring's colour from a palette and strokes a rounded outline, leaving the painter's
 * state as it was.
 */
#include "widgets/focus_ring.hpp"

#include <QPainter>
#include <QPalette>

#include "widgets/ui_colors.hpp"

namespace quillmark {

QColor FocusRing::color(const QPalette& palette)
{
    return UiColors::accent(palette);
}

QColor FocusRing::colorOnAccent(const QPalette& palette)
{
    return palette.color(QPalette::HighlightedText);
}

void FocusRing::paint(QPainter* painter, const QRect& rect, const QColor& color, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(color, width);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so half the width is taken off each side: a 20 by 10 rect
    // gives an 18 by 8 path, and the stroke ends at the rect's edge.
    const qreal half = width / 2.0;
    painter->drawRoundedRect(QRectF(rect).adjusted(half, half, -half, -half), radius, radius);
    painter->restore();
}

} // namespace quillmark
