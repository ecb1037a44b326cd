#include "sheets/prominent_button.hpp"

#include <QStyleOptionButton>
#include <QStylePainter>

#include "window/ui_colors.hpp"

namespace quillmark {

ProminentButton::ProminentButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    // The colours are taken from the palette at each paint, so the button
    // follows a switch between light and dark without a palette of its own.
    QStyleOptionButton option;
    initStyleOption(&option);
    const auto accent = UiColors::accent(palette());
    auto dimmed = accent;
    dimmed.setAlphaF(0.45);
    option.palette.setColor(QPalette::Active, QPalette::Button, accent);
    option.palette.setColor(QPalette::Inactive, QPalette::Button, accent);
    option.palette.setColor(QPalette::Disabled, QPalette::Button, dimmed);
    const auto text = palette().color(QPalette::HighlightedText);
    auto dimmedText = text;
    dimmedText.setAlphaF(0.7);
    option.palette.setColor(QPalette::Active, QPalette::ButtonText, text);
    option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, dimmedText);
    if (!isEnabled()) {
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace quillmark
