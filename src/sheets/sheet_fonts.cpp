/*
 * Derives each text style from the application's current font by multiplying its size, so a style
 * is worked out anew at every call.
 */
#include "sheets/sheet_fonts.hpp"

#include <QApplication>

namespace quillmark {

namespace {

QFont scaled(qreal factor)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * factor);
    } else {
        // A font set in pixels reports a point size of -1 and takes whole pixels: 13 at factor 1.2
        // is 15.6, rounded to 16.
        font.setPixelSize(qRound(font.pixelSize() * factor));
    }
    return font;
}

} // namespace

QFont SheetFonts::title2()
{
    return scaled(1.4);
}

QFont SheetFonts::title3()
{
    return scaled(1.2);
}

QFont SheetFonts::headline()
{
    return weighted(scaled(1.0), QFont::DemiBold);
}

QFont SheetFonts::body()
{
    return scaled(1.0);
}

QFont SheetFonts::callout()
{
    return scaled(0.95);
}

QFont SheetFonts::caption()
{
    return scaled(0.9);
}

QFont SheetFonts::caption2()
{
    return scaled(0.85);
}

QFont SheetFonts::weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

} // namespace quillmark
