#pragma once

#include <QColor>
#include <QFont>

class QVBoxLayout;
class QWidget;

namespace quillmark {

// How the sheets look alike: their column, a fixed-width text and their
// coloured texts. The text styles are UiFonts'.
class SheetStyle {
public:
    // A sheet's one column at its fixed width: 20 points of padding, its parts 14 apart.
    static QVBoxLayout* sheetColumn(QWidget* sheet, int width);
    // The system's fixed-width font at the size of the given one.
    static QFont monospaced(const QFont& sized);
    // Colours a label's text (and a check box's or button's) in every state.
    // Colours from the palette are set again when the palette changes.
    static void setTextColor(QWidget* widget, const QColor& color);
};

} // namespace quillmark
