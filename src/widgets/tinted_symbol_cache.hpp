#pragma once

#include <string_view>

#include <QHash>
#include <QPixmap>
#include <QString>

class QColor;

namespace quillmark {

// Tinted symbols for delegates that paint many rows: each symbol, colour and
// size is rendered once and then reused, so a repaint draws a pixmap instead
// of rendering an icon file. A palette change simply asks for new colours.
class TintedSymbolCache {
public:
    QPixmap pixmap(std::string_view symbol, const QColor& color, int size, qreal devicePixelRatio);

private:
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace quillmark
