#pragma once

#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace quillmark {

// The frame the sheets share.
class SheetLayout {
public:
    // A column of rows, `spacing` apart, inside `padding` on every side, in a
    // sheet exactly `width` wide whose height follows what the rows show.
    static QVBoxLayout* fixedWidthColumn(QDialog& sheet, int width, int padding, int spacing);
    // The same column laid straight on a sheet of that width, whose height
    // is the sheet's own.
    static QVBoxLayout* column(QDialog& sheet, int width, int padding, int spacing);
};

} // namespace quillmark
