#pragma once

#include <QColor>
#include <QRect>

class QPainter;
class QPalette;

namespace quillmark {

// The keyboard focus on parts that Qt's style does not draw: painted rows
// and the row under a table's selection. A ring in the accent colour, or in
// the text colour of the accent where it sits on an accent fill, so it shows
// on light and dark palettes alike.
class FocusRing {
public:
    static constexpr int width = 2;

    // The ring's colour on a plain background, and on an accent fill.
    static QColor color(const QPalette& palette);
    static QColor colorOnAccent(const QPalette& palette);
    // Draws the ring just inside rect.
    static void paint(QPainter* painter, const QRect& rect, const QColor& color, qreal radius = 4.0);
};

} // namespace quillmark
