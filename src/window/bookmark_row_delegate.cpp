/*
 * Measures and paints the sidebar's bookmark rows from the roles of the bookmark model. The size
 * hint and the painting use the same fonts, insets and gaps, so a change to the layout has to be
 * made in both or the text no longer fits its row. Colours are worked out from the option's
 * palette at each paint, against the surface the rows lie on, so a new palette needs no more than
 * a repaint.
 */
#include "window/bookmark_row_delegate.hpp"

#include <QPainter>

#include "widgets/focus_ring.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "window/bookmark_list_model.hpp"

namespace quillmark {

namespace {

constexpr int horizontalInset = 8;
constexpr int verticalInset = 4;
constexpr int lineSpacing = 2;
constexpr int iconSize = 16;

} // namespace

BookmarkRowDelegate::BookmarkRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

Surface BookmarkRowDelegate::surface(const QPalette& palette)
{
    // The list paints no background of its own: the rows lie on the sidebar's.
    return Surface::of(palette, QPalette::Window);
}

QColor BookmarkRowDelegate::iconColor(const QModelIndex& index, const QPalette& palette)
{
    const auto on = surface(palette);
    return index.data(BookmarkListModel::isDemoSandboxRole).toBool()
               ? UiColors::readable(UiColors::teal(), on, UiColors::Ink::symbol)
               : UiColors::accent(palette, on, UiColors::Ink::symbol);
}

QSize BookmarkRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QFontMetrics name(UiFonts::callout(QFont::Medium));
    const QFontMetrics kind(UiFonts::smallestCaption());
    // The wider of the two lines decides. Around the text go 2 * 8 + 18 + 8 = 42 pixels, so a text
    // 100 wide asks for a row of 142.
    const int textWidth = std::max(name.horizontalAdvance(index.data().toString()),
                                   kind.horizontalAdvance(index.data(BookmarkListModel::kindRole).toString()));
    return QSize(2 * horizontalInset + iconWidth + spacing + textWidth,
                 2 * verticalInset + name.height() + lineSpacing + kind.height());
}

void BookmarkRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto nameFont = UiFonts::callout(QFont::Medium);
    const auto kindFont = UiFonts::smallestCaption();
    const QFontMetrics name(nameFont);
    const QFontMetrics kind(kindFont);
    const QRect inner = option.rect.adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const int middle = inner.center().y();
    // The icon is requested for the device's pixel density, so that it can be sharp on a scaled
    // screen; without a device, 1.0 stands in.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;

    // The view uses one painter for its rows, so the font and pen set here must not carry over to
    // the next one.
    painter->save();
    const auto symbol = index.data(BookmarkListModel::symbolRole).toString().toStdString();
    const auto icon = m_icons.pixmap(symbol, iconColor(index, option.palette), iconSize, ratio);
    // The 16-pixel icon sits in an 18-pixel column, one pixel in from its left edge.
    painter->drawPixmap(inner.left() + (iconWidth - iconSize) / 2, middle - iconSize / 2, icon);

    const int textLeft = inner.left() + iconWidth + spacing;
    // QRect::right() is the last pixel inside, hence the + 1. A row 200 wide from x = 0 has its
    // text from 34 up to 192, 158 pixels, which is the 42 of the size hint taken off. A very
    // narrow row gives 0 rather than a negative width.
    const int textWidth = std::max(0, inner.right() + 1 - textLeft);
    // The two lines and the gap between them are centred as one block on the icon's middle.
    const int textTop = middle - (name.height() + lineSpacing + kind.height()) / 2;
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::WindowText));
    painter->drawText(QRect(textLeft, textTop, textWidth, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      name.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    painter->setFont(kindFont);
    painter->setPen(UiColors::secondaryText(surface(option.palette)));
    painter->drawText(QRect(textLeft, textTop + name.height() + lineSpacing, textWidth, kind.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      kind.elidedText(index.data(BookmarkListModel::kindRole).toString(), Qt::ElideRight, textWidth));
    // The list selects nothing, so the row Return opens shows by its ring alone.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        FocusRing::paint(painter, option.rect.adjusted(2, 1, -2, -1), FocusRing::color(option.palette));
    }
    painter->restore();
}

} // namespace quillmark
