#include "window/ui_fonts.hpp"

#include <algorithm>

#include <QApplication>

namespace quillmark {

namespace {

// Below this a text stops being legible on a normal-density screen.
constexpr qreal smallestPointSize = 7.0;

QFont scaled(qreal factor, QFont::Weight weight)
{
    QFont font = QApplication::font();
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(std::max(smallestPointSize, base * factor));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont UiFonts::callout(QFont::Weight weight)
{
    return scaled(0.92, weight);
}

QFont UiFonts::caption(QFont::Weight weight)
{
    return scaled(0.85, weight);
}

QFont UiFonts::smallestCaption()
{
    return scaled(0.8, QFont::Normal);
}

} // namespace quillmark
