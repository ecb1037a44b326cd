/*
 * Draws a row's action buttons straight into its table cell and turns mouse events over them into
 * the triggered signal, without child widgets. actionsFor decides which buttons a row has and
 * buttonRect where each one lies. Painting, clicks and tooltips all go through these two, so a
 * change there moves what is drawn and what can be hit together. The item is read from the model
 * each time, and only the press in progress is carried from one mouse event to the next.
 */
#include "window/row_actions_delegate.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "widgets/ui_colors.hpp"
#include "widgets/ui_text.hpp"
#include "window/file_table_model.hpp"

namespace quillmark {

namespace {

constexpr int iconSize = 16;

} // namespace

RowActionsDelegate::RowActionsDelegate(PaneSide side, QObject* parent) : QStyledItemDelegate(parent), m_side(side)
{
}

// The order is the order on screen, and an index in this list is the position given to buttonRect.
// Trash is at position 3 for a file with presigning, 2 without it, and 0 for a folder.
std::vector<RowActionsDelegate::Action> RowActionsDelegate::actionsFor(const StorageItem& item, bool presignAvailable)
{
    if (item.isParentDirectory()) {
        return {};
    }
    if (item.isDirectory()) {
        return {Action::trash};
    }
    if (presignAvailable) {
        return {Action::transfer, Action::presign, Action::download, Action::trash};
    }
    return {Action::transfer, Action::download, Action::trash};
}

std::string_view RowActionsDelegate::symbolOf(Action action, PaneSide side)
{
    switch (action) {
    case Action::transfer:
        // The arrow points at the other pane: right from the left pane, left from the right one.
        return side == PaneSide::left ? "arrow.right.circle" : "arrow.left.circle";
    case Action::presign:
        return "link";
    case Action::download:
        return "arrow.down.circle";
    case Action::trash:
        return "trash";
    }
    return {};
}

const char* RowActionsDelegate::helpKeyOf(Action action)
{
    switch (action) {
    case Action::transfer:
        return "pane.action.transfer_to_other";
    case Action::presign:
        return "pane.action.presign";
    case Action::download:
        return "pane.action.download";
    case Action::trash:
        return "pane.action.delete";
    }
    return "";
}

// The button is centred vertically: one 20 high in a cell 30 high starts 5 below the top. The
// cell's width is not considered, so a narrow column does not move the buttons.
QRect RowActionsDelegate::buttonRect(const QRect& cell, std::size_t position)
{
    const int left = cell.left() + leadingPadding + static_cast<int>(position) * (buttonSize + spacing);
    return {left, cell.top() + (cell.height() - buttonSize) / 2, buttonSize, buttonSize};
}

std::vector<RowActionsDelegate::Action> RowActionsDelegate::actionsAt(const QModelIndex& index) const
{
    // Rows are looked up in FileTableModel itself, so an index from another model, such as a
    // proxy, gets no buttons.
    const auto* model = qobject_cast<const FileTableModel*>(index.model());
    if (model == nullptr || !index.isValid()) {
        return {};
    }
    return actionsFor(model->itemAt(index.row()), m_presignAvailable);
}

void RowActionsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style draws the ordinary cell first, with its selection background, and the icons go on
    // top.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    const auto* widget = option.widget;
    auto* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // On the selection every symbol takes the selection's text colour.
    const auto row = Surface::ofItem(option);
    const auto actions = actionsAt(index);
    for (std::size_t position = 0; position < actions.size(); ++position) {
        const auto action = actions[position];
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QColor color = selected                  ? row.text
                             : action == Action::trash ? UiColors::readable(UiColors::red(), row, UiColors::Ink::symbol)
                                                       : UiColors::accent(option.palette, row, UiColors::Ink::symbol);
        const auto button = buttonRect(option.rect, position);
        // QRect::center rounds down for even sizes, and the added 1 makes up for it. In a button
        // 20 wide starting at 0 the centre is 9, so the icon starts at 9 - 8 + 1 = 2 and leaves 2
        // pixels on either side.
        const QRect icon(button.center().x() - iconSize / 2 + 1, button.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
        // The pixmap is requested for the device's pixel ratio, so the icon stays sharp on scaled
        // screens.
        painter->drawPixmap(
            icon, m_icons.pixmap(symbolOf(action, m_side), color, iconSize, painter->device()->devicePixelRatioF()));
    }
}

std::optional<RowActionsDelegate::Action>
RowActionsDelegate::actionAt(const QPoint& point, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A point in the gap between two buttons, or in the padding, matches none and gives no action.
    const auto actions = actionsAt(index);
    for (std::size_t position = 0; position < actions.size(); ++position) {
        if (buttonRect(option.rect, position).contains(point)) {
            return actions[position];
        }
    }
    return std::nullopt;
}

bool RowActionsDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    // Stays empty when the event has no position or the point is on no button; m_press is told of
    // that as well.
    std::optional<Action> action;
    if (const auto point = InCellButtonPress::position(*event)) {
        action = actionAt(*point, option, index);
    }
    const auto outcome =
        m_press.mouseEvent(*event, index, action ? std::optional<int>(static_cast<int>(*action)) : std::nullopt);
    if (outcome == InCellButtonPress::Outcome::none) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    if (outcome == InCellButtonPress::Outcome::clicked) {
        // The action is dereferenced unchecked, which relies on a click being reported only for an
        // event that is over a button.
        emit triggered(*action, index.row());
    }
    return true;
}

bool RowActionsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        if (const auto action = actionAt(event->pos(), option, index)) {
            QToolTip::showText(event->globalPos(), uiText(helpKeyOf(*action)), view);
            return true;
        }
        // Away from the buttons an earlier tip is taken down, and returning here keeps the base
        // class from showing a tip for the cell.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillmark
