/*
 * Paints a list row's push button through the style and turns mouse and keyboard presses on it
 * into buttonClicked. Painting, hit-testing and tooltips take the button's place from the
 * subclass's buttonRect, so what is drawn is also what reacts. The gap between rows is part of the
 * item's cell: withGap adds it to a size and rowRect takes it off again. A mouse press under way
 * is kept in m_press, which editorEvent feeds and paintButton reads to draw the button sunken.
 */
#include "widgets/row_button_delegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include "widgets/focus_ring.hpp"

namespace quillmark {

namespace {

const QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

bool isEnabled(const QModelIndex& index)
{
    return index.data(RowButtonDelegate::buttonEnabledRole).toBool();
}

} // namespace

RowButtonDelegate::RowButtonDelegate(int rowGap, QObject* parent) : QStyledItemDelegate(parent), m_rowGap(rowGap)
{
}

bool RowButtonDelegate::isLastRow(const QModelIndex& index) const
{
    // Rows are counted under the index's own parent: of 5 siblings, row 4 is the last. The index
    // must be valid, since an invalid one has no model.
    return index.row() == index.model()->rowCount(index.parent()) - 1;
}

QRect RowButtonDelegate::rowRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto rect = option.rect;
    if (!isLastRow(index)) {
        // Moving the bottom edge shortens the row and leaves its top in place: a cell 48 high with
        // a gap of 8 becomes a row 40 high.
        rect.setBottom(rect.bottom() - m_rowGap);
    }
    return rect;
}

QSize RowButtonDelegate::withGap(QSize row, const QModelIndex& index) const
{
    return isLastRow(index) ? row : QSize(row.width(), row.height() + m_rowGap);
}

QRect RowButtonDelegate::trailingButton(const QRect& row, QSize size, int inset)
{
    // QRect::right() is the last pixel inside, hence the + 1. In a row 300 wide starting at 0, a
    // button 80 wide with inset 10 starts at 299 - 10 - 80 + 1 = 210 and ends at 289, leaving 10
    // pixels free.
    return QRect(QPoint(row.right() - inset - size.width() + 1, row.center().y() - size.height() / 2), size);
}

QRect RowButtonDelegate::buttonRectIn(const QAbstractItemView& view, const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    // Comes first because it also sets rect, to the whole viewport; the row's own rect replaces it
    // below. A subclass's buttonRect can rely only on the fields filled here, not on the item's
    // text or icon.
    option.initFrom(view.viewport());
    option.widget = &view;
    option.font = view.font();
    option.rect = view.visualRect(index);
    return buttonRect(option, index);
}

QFont RowButtonDelegate::buttonFont(const QStyleOptionViewItem& option) const
{
    return option.font;
}

QSize RowButtonDelegate::buttonSize(const QString& text, const QStyleOptionViewItem& option) const
{
    // Measured in the font paintButton draws with, so an override of buttonFont changes the size
    // and the drawing together.
    const QFontMetrics metrics(buttonFont(option));
    QStyleOptionButton button;
    button.text = text;
    button.fontMetrics = metrics;
    const QSize content(metrics.horizontalAdvance(text), metrics.height());
    return styleOf(option)->sizeFromContents(QStyle::CT_PushButton, &button, content, option.widget);
}

void RowButtonDelegate::paintButton(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const bool enabled = isEnabled(index);
    QStyleOptionButton button;
    button.rect = buttonRect(option, index);
    button.text = index.data(buttonTextRole).toString();
    button.palette = option.palette;
    button.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
    button.direction = option.direction;
    const auto font = buttonFont(option);
    button.fontMetrics = QFontMetrics(font);
    button.state = QStyle::State_Raised;
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    if (focused) {
        button.state |= QStyle::State_HasFocus;
    }
    if (enabled) {
        button.state |= QStyle::State_Enabled;
        // Asked only for an enabled button, so a row disabled during a press is not drawn sunken.
        if (m_press.holds(index)) {
            button.state |= QStyle::State_Sunken;
        }
    }
    // The painter is shared with the other rows, so the font set here must not outlast this
    // button.
    painter->save();
    painter->setFont(font);
    styleOf(option)->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    painter->restore();
    if (focused) {
        // Drawn after the button so that it stays on top, and around rowRect so that it leaves out
        // the gap.
        FocusRing::paint(painter, rowRect(option, index), FocusRing::color(option.palette), focusRadius());
    }
}

bool RowButtonDelegate::pressButton(const QModelIndex& index)
{
    if (!index.isValid() || !isEnabled(index)) {
        return false;
    }
    emit buttonClicked(index);
    return true;
}

bool RowButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto point = InCellButtonPress::position(*event);
    std::optional<int> button;
    // A disabled button counts as no button at all, and so does an event without a position.
    if (point && isEnabled(index) && buttonRect(option, index).contains(*point)) {
        // A row has a single button, so its number is 0.
        button = 0;
    }
    const auto outcome = m_press.mouseEvent(*event, index, button);
    if (outcome == InCellButtonPress::Outcome::none) {
        return false;
    }
    // The option's widget is const, but a repaint needs a mutable view. The repaint lets
    // paintButton show the new press state.
    if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget))) {
        view->viewport()->update();
    }
    if (outcome == InCellButtonPress::Outcome::clicked) {
        // Emitted last, so a slot that changes the model leaves nothing here that still reads the
        // index.
        emit buttonClicked(index);
    }
    return true;
}

bool RowButtonDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // The help text belongs to the button, not to the whole row.
    if (event->type() == QEvent::ToolTip && index.isValid() && buttonRect(option, index).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view);
        return true;
    }
    // Away from the button an earlier help text is taken down, and a tooltip event still counts as
    // handled.
    QToolTip::hideText();
    return event->type() == QEvent::ToolTip;
}

} // namespace quillmark
