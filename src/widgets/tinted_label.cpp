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
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        applyTint();
    }
}

void TintedLabel::applyTint()
{
    if (m_tint == Tint::primary) {
        return;
    }
    m_applying = true;
    auto colors = palette();
    const auto behind = Surface::behind(*this);
    switch (m_tint) {
    case Tint::primary:
        break;
    case Tint::secondary:
        colors.setColor(QPalette::WindowText, UiColors::secondaryText(behind));
        break;
    case Tint::green:
        colors.setColor(QPalette::WindowText, UiColors::readable(UiColors::green(), behind, UiColors::Ink::text));
        break;
    case Tint::red:
        colors.setColor(QPalette::WindowText, UiColors::readable(UiColors::red(), behind, UiColors::Ink::text));
        break;
    }
    setPalette(colors);
    m_applying = false;
}

} // namespace quillmark
