/*
 * Measures and paints a row as a card: a tinted badge, the name above a wrapped tagline, and a
 * button at the trailing edge. sizeHint() and paint() both get the tagline's size from textWidth()
 * and taglineHeight(); if one of them measured differently, lines would be cut or leave a gap.
 * Card and text are painted here, and the button is left to the base class's paintButton().
 */
#include "sheets/tool_row_delegate.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

#include "sheets/tool_list_model.hpp"
#include "widgets/symbol_icons.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"

namespace quillmark {

namespace {

constexpr int cardPadding = 12;
constexpr int spacing = 14;
constexpr int badgeSize = 42;
constexpr qreal cornerRadius = 10;
constexpr int lineSpacing = 2;
constexpr int rowGap = 10;

// Rows are as wide as the list; before the list is laid out its width is
// not known yet, and the row is measured for a reasonable one.
int rowWidthOf(const QStyleOptionViewItem& option)
{
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        if (view->viewport()->width() > 0) {
            return view->viewport()->width();
        }
    }
    // Reached without an item view or before it has a width; a narrower option counts as 400.
    return std::max(option.rect.width(), 400);
}

} // namespace

ToolRowDelegate::ToolRowDelegate(QObject* parent) : RowButtonDelegate(rowGap, parent)
{
}

QFont ToolRowDelegate::buttonFont(const QStyleOptionViewItem&) const
{
    // The small control size.
    return UiFonts::caption();
}

qreal ToolRowDelegate::focusRadius() const
{
    return cornerRadius;
}

int ToolRowDelegate::textWidth(int cardWidth, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto button = buttonSize(index.data(buttonTextRole).toString(), option);
    // The two spacings lie on either side of the text. A card 400 wide with a button of 60 leaves
    // 400 - 24 - 42 - 28 - 60 = 246. The minimum of 60 keeps a very narrow card from giving a
    // useless or negative width to wrap at.
    return std::max(cardWidth - 2 * cardPadding - badgeSize - 2 * spacing - button.width(), 60);
}

int ToolRowDelegate::taglineHeight(int width, const QModelIndex& index) const
{
    const QFontMetrics metrics(UiFonts::caption());
    // The huge height is only room to wrap in; the rectangle returned is as high as the wrapped
    // lines need.
    return metrics
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, index.data(ToolListModel::taglineRole).toString())
        .height();
}

QRect ToolRowDelegate::buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return trailingButton(rowRect(option, index), buttonSize(index.data(buttonTextRole).toString(), option),
                          cardPadding);
}

QSize ToolRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = rowWidthOf(option);
    const int text = QFontMetrics(UiFonts::headline()).height() + lineSpacing +
                     taglineHeight(textWidth(width, option, index), index);
    const int button = buttonSize(index.data(buttonTextRole).toString(), option).height();
    // The tallest of the three decides. The badge alone makes the card at least 42 + 24 = 66 high,
    // before the gap between rows.
    const int height = std::max({badgeSize, text, button}) + 2 * cardPadding;
    return withGap(QSize(width, height), index);
}

void ToolRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto card = rowRect(option, index);
    const auto tint = index.data(ToolListModel::tintRole).value<QColor>();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath cardPath;
    cardPath.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->fillPath(cardPath, option.palette.color(QPalette::Base));

    const QRect badge(card.left() + cardPadding, card.center().y() - badgeSize / 2, badgeSize, badgeSize);
    auto wash = tint;
    wash.setAlphaF(0.15);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badge), cornerRadius, cornerRadius);
    painter->fillPath(badgePath, wash);
    const int symbolSize = QFontMetrics(UiFonts::title3()).height();
    const auto cardSurface = Surface::of(option.palette, QPalette::Base);
    // The symbol lies on the card's colour with the wash over it, so its tint is made readable
    // against that mix and not against the bare card.
    const auto symbolColor = UiColors::readable(tint, cardSurface.washedWith(wash), UiColors::Ink::symbol);
    const auto symbol =
        SymbolIcons::tinted(index.data(ToolListModel::iconRole).toString().toStdString(), symbolColor, symbolSize);
    // QRect::center() rounds down for even sizes, hence the + 1. In a badge from 0 to 41 the
    // centre is 20, and a symbol of 20 then covers 11 to 30 with 11 pixels free on both sides.
    symbol.paint(painter, QRect(badge.center().x() - symbolSize / 2 + 1, badge.center().y() - symbolSize / 2 + 1,
                                symbolSize, symbolSize));

    // right() is the last pixel of the badge: with the card at 0 it is 53, and the text starts at
    // 68.
    const int left = badge.right() + 1 + spacing;
    const int width = textWidth(card.width(), option, index);
    const auto name = UiFonts::headline();
    const int nameHeight = QFontMetrics(name).height();
    const int tagline = taglineHeight(width, index);
    // Name and tagline are centred as one block: heights of 20 and 30 with the line spacing make
    // 52, so the name starts 26 above the middle.
    const int top = card.center().y() - (nameHeight + lineSpacing + tagline) / 2;
    painter->setFont(name);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    painter->setFont(UiFonts::caption());
    painter->setPen(UiColors::secondaryText(cardSurface));
    painter->drawText(QRect(left, top + nameHeight + lineSpacing, width, tagline), Qt::AlignLeft | Qt::TextWordWrap,
                      index.data(ToolListModel::taglineRole).toString());
    // Undone before the button is drawn, so that this font, pen and render hint do not carry over
    // into it.
    painter->restore();

    paintButton(painter, option, index);
}

} // namespace quillmark
