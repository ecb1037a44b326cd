/*
 * Paints the cells of the file table. For every cell the style draws the background first; the
 * name column then gets an icon and the name, with a caption after it on the parent directory row,
 * and the other columns get one line of smaller, quieter text. Items are read straight from
 * FileTableModel, and text that does not fit is elided on the right.
 */
#include "window/file_cell_delegate.hpp"

#include <QApplication>
#include <QPainter>

#include "widgets/ui_colors.hpp"
#include "widgets/ui_fonts.hpp"
#include "widgets/ui_text.hpp"
#include "window/file_table_model.hpp"

namespace quillmark {

namespace {

// Together these place the name 6 + 16 + 6 = 28 from the cell's left edge.
constexpr int horizontalPadding = 6;
constexpr int iconSize = 16;
constexpr int gap = 6;

bool selected(const QStyleOptionViewItem& option)
{
    return option.state.testFlag(QStyle::State_Selected);
}

} // namespace

// The caption is fetched once here and reused, so painting does not look it up.
FileCellDelegate::FileCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent), m_parentCaption(uiText("Parent Directory"))
{
}

void FileCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style paints the row's background and selection; the content is
    // ours. The panel alone needs none of the item's roles, so painting a
    // row asks the model for nothing but the text drawn.
    const auto* widget = option.widget;
    auto* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    if (index.column() == FileTableModel::nameColumn) {
        paintName(painter, option, index);
        return;
    }
    // Rows are read by type from the table's own model. With another model, such as a proxy in
    // between, the cast gives null and the cell keeps only its background.
    const auto* model = qobject_cast<const FileTableModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const auto& item = model->itemAt(index.row());
    // A missing modification date is drawn fainter than a real one.
    const bool dimmed = index.column() == FileTableModel::modifiedColumn && !item.modifiedAt();
    // Secondary and tertiary colours are taken for the row they are drawn on,
    // the selection included.
    const auto row = Surface::ofItem(option);
    // The painter is shared with other cells, so font and pen are put back by restore().
    painter->save();
    painter->setFont(UiFonts::smaller(option.font));
    painter->setPen(dimmed ? UiColors::tertiaryText(row) : UiColors::secondaryText(row));
    const auto area = option.rect.adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const auto text = index.data().toString();
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

void FileCellDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const FileTableModel*>(index.model());
    if (model == nullptr) {
        return;
    }
    const auto& item = model->itemAt(index.row());
    // The parent row counts as navigation and not as a folder of the listing, so its icon stays in
    // the secondary colour.
    const bool accentIcon = item.isDirectory() && !item.isParentDirectory();
    const auto row = Surface::ofItem(option);
    const auto iconColor =
        accentIcon ? UiColors::accent(option.palette, row, UiColors::Ink::symbol) : UiColors::secondaryText(row);
    painter->save();
    // Centres the icon vertically: in a row 24 high it starts (24 - 16) / 2 = 4 below the top.
    const QRect iconRect(option.rect.left() + horizontalPadding,
                         option.rect.top() + (option.rect.height() - iconSize) / 2, iconSize, iconSize);
    // The device's pixel ratio is passed along so that the icon can be sharp on scaled screens.
    painter->drawPixmap(iconRect,
                        m_icons.pixmap(item.iconName(), iconColor, iconSize, painter->device()->devicePixelRatioF()));

    QRect text = option.rect.adjusted(horizontalPadding + iconSize + gap, 0, -horizontalPadding, 0);
    QFont nameFont = option.font;
    if (item.isParentDirectory()) {
        nameFont.setWeight(QFont::Medium);
    }
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(selected(option) ? QPalette::HighlightedText : QPalette::Text));
    const auto name = index.data().toString();
    const auto elided = painter->fontMetrics().elidedText(name, Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided);
    if (item.isParentDirectory()) {
        // Must come before the font changes, because the name's width is measured in the name's
        // font. In a cell starting at 0 with a name 20 wide, the caption starts at 28 + 20 + 6 =
        // 54.
        text.setLeft(text.left() + painter->fontMetrics().horizontalAdvance(elided) + gap);
        painter->setFont(UiFonts::smaller(option.font));
        painter->setPen(UiColors::tertiaryText(row));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(m_parentCaption, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

QSize FileCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto size = QStyledItemDelegate::sizeHint(option, index);
    // rowHeight is a lower bound only: a larger font that needs more height still gets it.
    size.setHeight(std::max(size.height(), rowHeight));
    return size;
}

} // namespace quillmark
