/*
 * Keeps tinted pixmaps under a key joined from symbol, colour with alpha, and size, and renders
 * one only when its key is missing.
 */
#include "window/tinted_icon_cache.hpp"

#include "window/symbol_icons.hpp"

namespace quillmark {

const QPixmap& TintedIconCache::pixmap(std::string_view symbol, const QColor& color, int size)
{
    const auto key = QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())) + u'|' +
                     QString::number(color.rgba(), 16) + u'|' + QString::number(size);
    auto found = m_pixmaps.find(key);
    if (found == m_pixmaps.end()) {
        found = m_pixmaps.insert(key, SymbolIcons::tinted(symbol, color, size).pixmap(size, size));
    }
    // Use the reference before the next call: an insertion may move the stored pixmaps.
    return *found;
}

} // namespace quillmark
