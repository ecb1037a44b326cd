/*
 * Paints an accent-filled button by hand while it is enabled and leaves the disabled look to
 * QPushButton. The constructor prepares what painting needs, hover updates and a heavier font, and
 * sizeHint makes room for the text in that font.
 */
#include "widgets/prominent_button.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "widgets/ui_colors.hpp"

namespace quillmark {

namespace {

constexpr int horizontalPadding = 14;
constexpr qreal cornerRadius = 5.0;

} // namespace

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setDefault(false);
    // Repaints the button when the mouse enters or leaves, which the underMouse test in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    // Set on the widget, so sizeHint measures with the font paintEvent draws with.
    setFont(bold);
}

QSize ProminentButton::sizeHint() const
{
    const auto base = QPushButton::sizeHint();
    const int textWidth = fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding;
    return {std::max(base.width(), textWidth), base.height()};
}

void ProminentButton::paintEvent(QPaintEvent* event)
{
    // Disabled, it looks like any disabled button.
    if (!isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    auto fill = UiColors::accent(palette());
    const auto textColor = UiColors::textOnAccent(palette());
    // Tested before hover, because a pressed button usually has the mouse over it as well.
    if (isDown()) {
        fill = fill.darker(120);
    } else if (underMouse()) {
        fill = fill.lighter(110);
    }
    QPainterPath shape;
    // The inset of 1 leaves room for the outer half of the 1.5 wide focus outline, 0.75, which the
    // widget's edge would cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(fill.darker(140), 1.5));
        painter.drawPath(shape);
    }
    // Replaces the outline's pen, which would otherwise colour the text.
    painter.setPen(textColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quillmark
