#pragma once

#include <string_view>

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>

namespace quillmark {

// Tinted symbol pixmaps for views that paint many rows: each symbol, colour
// and size is tinted once. A palette change brings new colours and so new
// entries; the old ones are few.
class TintedIconCache {
public:
    const QPixmap& pixmap(std::string_view symbol, const QColor& color, int size);

private:
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace quillmark
