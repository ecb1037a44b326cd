#include "window/ui_colors.hpp"

namespace quillmark {

QColor UiColors::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor UiColors::secondaryText(const QPalette& palette)
{
    // Many palettes (Qt's own among them) give the placeholder text as the
    // text colour at half opacity: laid over the window it is the grey meant,
    // whereas dropping its opacity would leave the text colour itself.
    const auto placeholder = palette.color(QPalette::PlaceholderText);
    const auto window = palette.color(QPalette::Window);
    const auto opacity = placeholder.alphaF();
    auto blend = [opacity](float over, float under) { return over * opacity + under * (1.0f - opacity); };
    return QColor::fromRgbF(blend(placeholder.redF(), window.redF()), blend(placeholder.greenF(), window.greenF()),
                            blend(placeholder.blueF(), window.blueF()));
}

QColor UiColors::tertiaryText(const QPalette& palette)
{
    auto color = secondaryText(palette);
    color.setAlphaF(0.6);
    return color;
}

QColor UiColors::green()
{
    return QColor(0x2e, 0xa0, 0x43);
}

QColor UiColors::red()
{
    return QColor(0xe0, 0x3e, 0x36);
}

QColor UiColors::orange()
{
    return QColor(0xe8, 0x86, 0x1a);
}

QColor UiColors::teal()
{
    return QColor(0x1a, 0xa3, 0xa3);
}

QColor UiColors::blue()
{
    return QColor(0x2f, 0x7c, 0xe0);
}

} // namespace quillmark
