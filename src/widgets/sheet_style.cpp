/*
 * Gives sheets a common column, a fixed-width font and coloured texts, each by a call that keeps
 * no state.
 */
#include "widgets/sheet_style.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace quillmark {

QVBoxLayout* SheetStyle::sheetColumn(QWidget* sheet, int width)
{
    sheet->setFixedWidth(width);
    // Installs the layout on the sheet, which must not have one yet.
    auto* column = new QVBoxLayout(sheet);
    column->setSpacing(14);
    column->setContentsMargins(20, 20, 20, 20);
    return column;
}

QFont SheetStyle::monospaced(const QFont& sized)
{
    auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(sized.pointSizeF());
    // The weight is carried over as well, so a bold text stays bold.
    font.setWeight(sized.weight());
    return font;
}

void SheetStyle::setTextColor(QWidget* widget, const QColor& color)
{
    // Only these roles are set; the others keep following the parent.
    QPalette palette;
    // Disabled is not among the groups written here.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(palette);
}

} // namespace quillmark
