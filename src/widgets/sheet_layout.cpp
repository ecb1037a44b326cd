#include "widgets/sheet_layout.hpp"

#include <QDialog>
#include <QVBoxLayout>

namespace quillmark {

QVBoxLayout* SheetLayout::fixedWidthColumn(QDialog& sheet, int width, int padding, int spacing)
{
    auto* outer = new QVBoxLayout(&sheet);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // The column's fixed width gives the sheet its width; wrapped texts and
    // lists then give it its height.
    auto* content = new QWidget(&sheet);
    content->setFixedWidth(width - 2 * padding);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QVBoxLayout* SheetLayout::column(QDialog& sheet, int width, int padding, int spacing)
{
    sheet.setFixedWidth(width);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    return column;
}

} // namespace quillmark
