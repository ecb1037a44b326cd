/*
 * Derives the text styles from the application font. A named style passes its factor, and where it
 * takes one its weight, to a shared helper that reads the application font anew on each call, so a
 * font asked for after a desktop change has the new size. The other functions adjust a font the
 * caller hands in, or carry its size and weight over to the fixed-width font.
 */
#include "widgets/ui_fonts.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>

namespace quillmark {

namespace {

// Below this a text stops being legible on a normal-density screen.
constexpr qreal smallestPointSize = 7.0;

QFont scaled(qreal factor, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1, so the sign tells which unit to scale. An
    // 8 pt font at 0.8 would give 6.4 pt and is raised to 7.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(std::max(smallestPointSize, font.pointSizeF() * factor));
    } else {
        font.setPixelSize(std::max(9, qRound(font.pixelSize() * factor)));
    }
    font.setWeight(weight);
    return font;
}

} // namespace

QFont UiFonts::title(QFont::Weight weight)
{
    return scaled(1.6, weight);
}

QFont UiFonts::title2(QFont::Weight weight)
{
    return scaled(1.4, weight);
}

QFont UiFonts::title3(QFont::Weight weight)
{
    return scaled(1.2, weight);
}

QFont UiFonts::headline()
{
    return scaled(1.0, QFont::DemiBold);
}

QFont UiFonts::body(QFont::Weight weight)
{
    return scaled(1.0, weight);
}

QFont UiFonts::callout(QFont::Weight weight)
{
    return scaled(0.92, weight);
}

QFont UiFonts::caption(QFont::Weight weight)
{
    return scaled(0.85, weight);
}

QFont UiFonts::smallestCaption(QFont::Weight weight)
{
    return scaled(0.8, weight);
}

QFont UiFonts::weighted(QFont font, QFont::Weight weight)
{
    font.setWeight(weight);
    return font;
}

QFont UiFonts::smaller(QFont font)
{
    // 10 pt becomes 8.5 pt; from 7.5 pt down the result is 6 pt.
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1.5));
    return font;
}

QFont UiFonts::monospaced(const QFont& sized)
{
    auto font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(sized.pointSizeF());
    font.setWeight(sized.weight());
    return font;
}

} // namespace quillmark
