#include "widgets/rounded_panel.hpp"

#include <QPainter>
#include <QPainterPath>

namespace quillmark {

RoundedPanel::RoundedPanel(qreal cornerRadius, QWidget* parent, QPalette::ColorRole fill)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_fill(fill)
{
    // Not filled by Qt (the corners stay clear), but what lies inside is
    // drawn on this colour.
    setBackgroundRole(fill);
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(shape, palette().color(m_fill));
}

} // namespace quillmark
