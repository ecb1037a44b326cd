/*
 * Shows a symbol in a fixed square, asking the tint function for a colour from the current palette
 * each time it draws.
 */
#include "widgets/symbol_label.hpp"

#include <utility>

#include <QEvent>

#include "widgets/symbol_icons.hpp"

namespace quillmark {

SymbolLabel::SymbolLabel(std::string symbol, int size, Tint tint, QWidget* parent)
    : QLabel(parent), m_symbol(std::move(symbol)), m_size(size), m_tint(std::move(tint))
{
    setFixedSize(size, size);
    // Calls the tint at once, so it must not be an empty function.
    draw();
}

void SymbolLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        draw();
    }
}

void SymbolLabel::draw()
{
    setPixmap(SymbolIcons::tinted(m_symbol, m_tint(palette()), m_size).pixmap(m_size, m_size));
}

} // namespace quillmark
