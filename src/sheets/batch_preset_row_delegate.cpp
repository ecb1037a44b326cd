/*
 * Lays out and paints one preset row: two lines of text on the left, the run button on the right.
 * The height reported by sizeHint and the positions used in paint come from the same fonts,
 * paddings and line spacing, so a change to one must be made in the other. The button's place
 * comes from buttonRect alone, and paint ends the text short of it.
 */
#include "sheets/batch_preset_row_delegate.hpp"

#include <algorithm>

#include <QPainter>

#include "sheets/batch_preset_list_model.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"

namespace quillmark {

namespace {

constexpr int verticalPadding = 2;
constexpr int lineSpacing = 2;
constexpr int rowGap = 8;
// Room for the focus ring around the row.
constexpr int horizontalInset = 6;

QFont nameFont()
{
    return UiFonts::weighted(UiFonts::callout(), QFont::Medium);
}

} // namespace

BatchPresetRowDelegate::BatchPresetRowDelegate(QObject* parent) : RowButtonDelegate(rowGap, parent)
{
}

QSize BatchPresetRowDelegate::runButtonSize(const QStyleOptionViewItem& option) const
{
    // The larger width and the larger height are taken separately: 70x24 and 64x26 give 70x26.
    const auto running = buttonSize(uiText("Running…"), option);
    const auto idle = buttonSize(uiText("Run Batch"), option);
    return running.expandedTo(idle);
}

QRect BatchPresetRowDelegate::buttonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return trailingButton(rowRect(option, index), runButtonSize(option), horizontalInset);
}

QSize BatchPresetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured with the two fonts paint uses. With lines of 16 and 12 the text needs 30; beside a
    // button 36 high the row becomes 36 + 4 = 40 before the gap is added.
    const int text =
        QFontMetrics(nameFont()).height() + lineSpacing + QFontMetrics(UiFonts::smallestCaption()).height();
    const int height = std::max(text, runButtonSize(option).height()) + 2 * verticalPadding;
    return withGap(QSize(option.rect.width(), height), index);
}

void BatchPresetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Only the text uses this inset rectangle; buttonRect starts from the full row and applies the
    // horizontal inset itself.
    const auto row =
        rowRect(option, index).adjusted(horizontalInset, verticalPadding, -horizontalInset, -verticalPadding);
    const auto button = buttonRect(option, index);
    // Keeps 8 pixels free between the text and the button.
    const int textRight = button.left() - 8;

    const auto name = nameFont();
    const auto caption = UiFonts::smallestCaption();
    const int nameHeight = QFontMetrics(name).height();
    const int textHeight = nameHeight + lineSpacing + QFontMetrics(caption).height();
    // Centres the two lines as one block. In a row 40 high starting at 0, the inset rectangle
    // spans 2 to 37 and its centre is 19, so text 30 high starts at 4 and the caption, after a 16
    // high name, at 22.
    const int top = row.center().y() - textHeight / 2;

    painter->save();
    painter->setFont(name);
    painter->setPen(option.palette.color(QPalette::WindowText));
    const QRect nameRect(row.left(), top, textRight - row.left(), nameHeight);
    // A name too long for the space left of the button ends in an ellipsis instead of being cut
    // off.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(name).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    painter->setFont(caption);
    // The list paints no background: the rows lie on the sheet's.
    painter->setPen(UiColors::secondaryText(Surface::of(option.palette, QPalette::Window)));
    const QRect captionRect(row.left(), top + nameHeight + lineSpacing, textRight - row.left(),
                            QFontMetrics(caption).height());
    painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(BatchPresetListModel::targetsCaptionRole).toString());
    // Font and pen are put back first, so the button is painted with the painter as the view
    // passed it.
    painter->restore();

    paintButton(painter, option, index);
}

} // namespace quillmark
