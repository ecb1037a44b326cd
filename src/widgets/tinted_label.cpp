/*
 * Colours a label by writing a computed colour into its own palette, at construction and on each
 * palette change. The colour depends on the surface behind the label, so it is worked out afresh
 * every time.
 */
#include "widgets/tinted_label.hpp"

#include <QEvent>

#include "widgets/ui_colors.hpp"

namespace quillmark {

TintedLabel::TintedLabel(Tint tint, const QString& text, QWidget* parent) : QLabel(text, parent), m_tint(tint)
{
    applyTint();
}

void TintedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // applyTint sets the palette, which sends this same event; without the flag it would call
    // itself again without end.
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        applyTint();
    }
}

void TintedLabel::applyTint()
{
    if (m_tint == Tint::primary) {
        // Primary text leaves the palette untouched and so keeps the inherited colour.
        return;
    }
    m_applying = true;
    const auto behind = Surface::behind(*this);
    QColor color;
    switch (m_tint) {
    case Tint::primary:
        break;
    case Tint::secondary:
        color = UiColors::secondaryText(behind);
        break;
    case Tint::tertiary:
        color = UiColors::tertiaryText(behind);
        break;
    case Tint::green:
        color = UiColors::readable(UiColors::green(), behind, UiColors::Ink::text);
        break;
    case Tint::red:
        color = UiColors::readable(UiColors::red(), behind, UiColors::Ink::text);
        break;
    }
    // A label draws in the text role that goes with its background: Text on
    // a Base panel, WindowText elsewhere.
    auto colors = palette();
    colors.setColor(QPalette::WindowText, color);
    // The two roles may be the same one, in which case this write changes nothing.
    colors.setColor(foregroundRole(), color);
    setPalette(colors);
    m_applying = false;
}

} // namespace quillmark
