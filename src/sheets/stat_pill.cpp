/*
 * Draws a title and its count on a capsule and sizes the widget to fit both. sizeHint() and
 * paintEvent() lay the text out from the same padding, spacing and fonts, so a change to one has
 * to be made in the other or the count is cut off. A new count changes the width and the
 * accessible name, a new colour only the painting.
 */
#include "sheets/stat_pill.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"

namespace quillmark {

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int spacing = 4;
constexpr double fillOpacity = 0.12;

} // namespace

StatPill::StatPill(QString title, QColor color, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_color(std::move(color))
{
    setFont(UiFonts::caption());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void StatPill::setCount(std::int64_t count)
{
    if (count == m_count) {
        return;
    }
    m_count = count;
    setAccessibleName(text());
    // Going from 9 to 10 adds a digit. The size policy is fixed, so the layout widens the pill
    // only when told that the hint changed.
    updateGeometry();
    update();
}

void StatPill::setColor(const QColor& color)
{
    if (color != m_color) {
        m_color = color;
        update();
    }
}

QString StatPill::text() const
{
    return m_title + ' ' + QString::number(m_count);
}

QFont StatPill::countFont() const
{
    auto bold = font();
    bold.setWeight(QFont::Bold);
    return bold;
}

QSize StatPill::sizeHint() const
{
    const QFontMetrics titleMetrics(font());
    const QFontMetrics countMetrics(countFont());
    const int width = titleMetrics.horizontalAdvance(m_title) + spacing +
                      countMetrics.horizontalAdvance(QString::number(m_count)) + 2 * horizontalPadding;
    const int height = std::max(titleMetrics.height(), countMetrics.height()) + 2 * verticalPadding;
    return {width, height};
}

void StatPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto fill = m_color;
    fill.setAlphaF(fillOpacity);
    const QRectF bounds = rect();
    QPainterPath capsule;
    // A radius of half the height turns the ends into half circles: 10 for a pill 20 high.
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, fill);

    // Both text colours are chosen against the faint fill laid over what is behind the pill, since
    // that is what the text really stands on.
    const auto washed = Surface::behind(*this).washedWith(fill);
    const QRect inner = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    painter.setFont(font());
    painter.setPen(UiColors::secondaryText(washed));
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, m_title);
    const int countLeft = inner.left() + QFontMetrics(font()).horizontalAdvance(m_title) + spacing;
    painter.setFont(countFont());
    painter.setPen(UiColors::readable(m_color, washed, UiColors::Ink::text));
    // QRect::right() is the last pixel inside, hence the + 1: from 50 to 91 there are 42 pixels.
    painter.drawText(QRect(countLeft, 0, inner.right() - countLeft + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(m_count));
}

} // namespace quillmark
