/*
 * Colours a label's text by setting WindowText in the label's own palette, at construction and
 * again whenever the palette changes; the primary tint leaves the palette alone.
 */
#include "sheets/tinted_label.hpp"

#include <QEvent>

#include "window/ui_colors.hpp"

namespace quillmark {

TintedLabel::TintedLabel(Tint tint, const QString& text, QWidget* parent) : QLabel(text, parent), m_tint(tint)
{
    applyTint();
}

void TintedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        applyTint();
    }
}

void TintedLabel::applyTint()
{
    if (m_tint == Tint::primary) {
        return;
    }
    // setPalette() sends PaletteChange to changeEvent() before it returns; the flag keeps that
    // event from starting applyTint() again.
    m_applying = true;
    auto colors = palette();
    switch (m_tint) {
    case Tint::primary:
        break;
    case Tint::secondary:
        colors.setColor(QPalette::WindowText, UiColors::secondaryText(colors));
        break;
    case Tint::green:
        colors.setColor(QPalette::WindowText, UiColors::green());
        break;
    case Tint::red:
        colors.setColor(QPalette::WindowText, UiColors::red());
        break;
    }
    setPalette(colors);
    m_applying = false;
}

} // namespace quillmark
