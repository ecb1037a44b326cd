/*
 * Draws the rows of a transfer list and runs the cancel button inside them without a widget per
 * row. layout() turns a row's rectangle into one rectangle per part, and painting, size hint,
 * mouse handling and tooltip all take their places from it, so the area drawn as a button is the
 * area that reacts. Row data is read from the model through its roles on each call. editorEvent()
 * feeds mouse events to m_press and paint() reads it to show the held button; a finished click
 * leaves as cancelRequested, and the delegate itself changes no transfer.
 */
#include "window/transfer_row_delegate.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/focus_ring.hpp"
#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "window/transfer_list_model.hpp"

namespace quillmark {

namespace {

// The list's own inset around each row, beside the row's padding.
constexpr int rowInset = 3;
// The pixmap is centred in the wider icon column: 16 in 18 leaves one pixel on each side.
constexpr int iconSize = 16;
constexpr int progressHeight = 6;
// Added in full to the left and right of the caption, but split in half between above and below
// it.
constexpr int buttonPadding = 4;

// A role that holds no number reads as 0 through toInt(), so such a row gets the status whose
// value is 0.
TransferStatus statusOf(const QModelIndex& index)
{
    return static_cast<TransferStatus>(index.data(TransferListModel::statusRole).toInt());
}

// layout() sizes the button by this text and paint() draws it, so both must use the same one.
QString cancelTitle()
{
    return uiText("transfer.cancel");
}

// Measures with the font it sets on the painter, so the cut fits the drawn width. Font and pen
// stay changed afterwards; paint() undoes that with restore().
void drawElided(QPainter* painter, const QRect& rect, const QFont& font, const QColor& color, const QString& text,
                Qt::Alignment alignment)
{
    painter->setFont(font);
    painter->setPen(color);
    const QFontMetrics metrics(font);
    painter->drawText(rect, static_cast<int>(alignment | Qt::AlignVCenter),
                      metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

TransferRowDelegate::TransferRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

// Places the parts from left to right, giving the name whatever the fixed columns leave. With a
// cancel width of 50 and a row 800 wide, the inner width is 776 and the fixed part 140 + 78 + 82 +
// 50 + 48 = 398, so the name gets 776 - 18 - 12 - 398 = 348.
TransferRowDelegate::Layout TransferRowDelegate::layout(const QRect& rowRect) const
{
    const QFontMetrics name(UiFonts::callout(QFont::Medium));
    const QFontMetrics route(UiFonts::smallestCaption());
    const QFontMetrics caption(UiFonts::caption());
    // The cancel button's place is kept on every row, so the columns of
    // active and finished rows line up.
    const int cancelWidth = caption.horizontalAdvance(cancelTitle()) + 2 * buttonPadding;
    const int fixedWidth = progressWidth + speedWidth + statusWidth + cancelWidth + 4 * spacing;
    const QRect inner = rowRect.adjusted(spacing, rowInset + verticalPadding, -spacing, -rowInset - verticalPadding);
    // Five gaps lie between the six columns: one is subtracted here, four are in fixedWidth. In a
    // row too narrow for the minimum, the later columns run past the right edge instead of
    // overlapping.
    const int nameWidth = std::max(nameMinimumWidth, inner.width() - iconWidth - spacing - fixedWidth);

    Layout parts;
    const int middle = inner.center().y();
    parts.icon = QRect(inner.left(), middle - iconSize / 2, iconWidth, iconSize);
    // QRect::right() is the last pixel inside the rectangle, hence the 1 before the gap.
    int x = parts.icon.right() + 1 + spacing;
    // Name and route are centred as one block: heights of 16 and 13 with the gap of 2 give 31 / 2
    // = 15 above the middle.
    const int textTop = middle - (name.height() + 2 + route.height()) / 2;
    parts.name = QRect(x, textTop, nameWidth, name.height());
    parts.route = QRect(x, textTop + name.height() + 2, nameWidth, route.height());
    x += nameWidth + spacing;
    parts.progress = QRect(x, middle - progressHeight / 2, progressWidth, progressHeight);
    x += progressWidth + spacing;
    parts.speed = QRect(x, inner.top(), speedWidth, inner.height());
    x += speedWidth + spacing;
    parts.status = QRect(x, inner.top(), statusWidth, inner.height());
    x += statusWidth + spacing;
    parts.cancel =
        QRect(x, middle - caption.height() / 2 - buttonPadding / 2, cancelWidth, caption.height() + buttonPadding);
    return parts;
}

// Ignores option and index, so every row asks for the same size. The zero-width rectangle forces
// the minimum name width, and the cancel button's right edge then gives the narrowest row that
// holds everything: 622 plus the cancel width. The height formula must match the insets and text
// block in layout().
QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    const QFontMetrics name(UiFonts::callout(QFont::Medium));
    const QFontMetrics route(UiFonts::smallestCaption());
    const int height = name.height() + 2 + route.height() + 2 * (verticalPadding + rowInset);
    const auto parts = layout(QRect(0, 0, 0, height));
    return QSize(parts.cancel.right() + 1 + spacing, height);
}

void TransferRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto parts = layout(option.rect);
    const auto& palette = option.palette;
    const auto status = statusOf(index);
    const auto row = Surface::ofItem(option);
    const auto statusColor = TransferListModel::statusColor(status, palette, row);
    // Passed to the icon cache so that the symbol can be rendered for the density of the device
    // being painted on.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    const auto symbol = index.data(TransferListModel::directionSymbolRole).toString().toStdString();
    const auto icon = m_icons.pixmap(symbol, statusColor, iconSize, ratio);
    painter->drawPixmap(parts.icon.left() + (parts.icon.width() - iconSize) / 2, parts.icon.top(), icon);

    drawElided(painter, parts.name, UiFonts::callout(QFont::Medium), palette.color(QPalette::Text),
               index.data(Qt::DisplayRole).toString(), Qt::AlignLeft);
    drawElided(painter, parts.route, UiFonts::smallestCaption(), UiColors::secondaryText(row),
               index.data(TransferListModel::routeRole).toString(), Qt::AlignLeft);
    paintProgress(painter, option, parts.progress, index.data(TransferListModel::progressRole).toDouble());
    drawElided(painter, parts.speed, UiFonts::caption(), UiColors::secondaryText(row),
               index.data(TransferListModel::speedRole).toString(), Qt::AlignRight);
    drawElided(painter, parts.status, UiFonts::caption(QFont::Medium), statusColor,
               index.data(TransferListModel::statusWordRole).toString(), Qt::AlignRight);

    if (index.data(TransferListModel::cancellableRole).toBool()) {
        auto color = UiColors::accent(palette, row, UiColors::Ink::text);
        // Only the row whose button is held down gets the darker caption, so editorEvent() has to
        // request a repaint whenever that changes.
        if (m_press.holds(index)) {
            color = UiColors::readable(color.darker(140), row, UiColors::Ink::text);
        }
        painter->setFont(UiFonts::caption());
        painter->setPen(color);
        painter->drawText(parts.cancel, Qt::AlignCenter, cancelTitle());
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        FocusRing::paint(painter, option.rect.adjusted(2, 1, -2, -1), FocusRing::color(palette));
    }
    painter->restore();
}

void TransferRowDelegate::paintProgress(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                        double progress) const
{
    // A slim determinate bar: the track, then the done part in the accent colour.
    const qreal radius = rect.height() / 2.0;
    auto track = UiColors::secondaryText(Surface::ofItem(option));
    track.setAlphaF(0.25);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(track);
    painter->drawRoundedRect(QRectF(rect), radius, radius);
    // Out-of-range progress is clamped, so the bar never leaves its track; at zero only the track
    // is drawn.
    const qreal done = std::clamp(progress, 0.0, 1.0) * rect.width();
    if (done > 0) {
        QRectF filled(rect);
        // The done part is never narrower than it is high, which keeps its rounded ends whole:
        // 0.02 of 140 is 2.8 and is drawn as 6, while 0.5 is drawn as 70.
        filled.setWidth(std::max(done, static_cast<qreal>(rect.height())));
        painter->setBrush(UiColors::accent(option.palette));
        painter->drawRoundedRect(filled, radius, radius);
    }
    painter->setRenderHint(QPainter::Antialiasing, false);
}

// The button counts as hit only on a cancellable row and inside the rectangle paint() uses. Events
// that m_press has no use for go on to the base class; the others are consumed.
bool TransferRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const auto point = InCellButtonPress::position(*event);
    std::optional<int> button;
    if (point && index.data(TransferListModel::cancellableRole).toBool() &&
        layout(option.rect).cancel.contains(*point)) {
        button = 0;
    }
    // Taken before mouseEvent() can change the press, because the row to repaint afterwards may
    // not be the one now under the pointer.
    const QPersistentModelIndex held = m_press.heldRow();
    const auto outcome = m_press.mouseEvent(*event, index, button);
    if (outcome == InCellButtonPress::Outcome::none) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget))) {
        view->update(outcome == InCellButtonPress::Outcome::pressed ? QModelIndex(index) : QModelIndex(held));
    }
    if (outcome == InCellButtonPress::Outcome::clicked) {
        // Emitted last, after the repaint request, so nothing here uses the index once a receiver
        // may have changed the model.
        emit cancelRequested(index);
    }
    return true;
}

// Anywhere but over a cancellable row's button, the base class handles the event, including the
// model's own tooltips.
bool TransferRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.data(TransferListModel::cancellableRole).toBool() &&
        layout(option.rect).cancel.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), uiText("Cancel active transfer"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillmark
