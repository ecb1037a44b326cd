#include "widgets/tinted_symbol_cache.hpp"

#include <QColor>
#include <QIcon>

#include "widgets/symbol_icons.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

namespace {

// A handful of symbols in a handful of colours; more than this means the
// colours keep changing (palette switches), so start over.
constexpr qsizetype cacheLimit = 64;

} // namespace

QPixmap TintedSymbolCache::pixmap(std::string_view symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    const auto key = qString(symbol) + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|') +
                     QString::number(size) + QLatin1Char('|') + QString::number(devicePixelRatio);
    if (const auto found = m_pixmaps.constFind(key); found != m_pixmaps.constEnd()) {
        return *found;
    }
    if (m_pixmaps.size() >= cacheLimit) {
        m_pixmaps.clear();
    }
    const auto icon = SymbolIcons::tinted(symbol, color, size);
    QPixmap rendered = icon.isNull() ? QPixmap() : icon.pixmap(QSize(size, size), devicePixelRatio);
    m_pixmaps.insert(key, rendered);
    return rendered;
}

} // namespace quillmark
