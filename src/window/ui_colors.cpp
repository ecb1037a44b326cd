#include "window/ui_colors.hpp"

namespace quillmark {

QColor UiColors::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

namespace {

// The placeholder colour as it shows over the window. Palettes that make it
// a see-through text colour (Qt's own default does) would otherwise give
// full-strength text once the opacity is replaced.
QColor placeholderOverWindow(const QPalette& palette)
{
    const auto placeholder = palette.color(QPalette::PlaceholderText);
    const auto window = palette.color(QPalette::Window);
    const qreal alpha = placeholder.alphaF();
    const auto mix = [alpha](qreal over, qreal under) { return over * alpha + under * (1.0 - alpha); };
    return QColor::fromRgbF(mix(placeholder.redF(), window.redF()), mix(placeholder.greenF(), window.greenF()),
                            mix(placeholder.blueF(), window.blueF()));
}

} // namespace

QColor UiColors::secondaryText(const QPalette& palette)
{
    return placeholderOverWindow(palette);
}

QColor UiColors::tertiaryText(const QPalette& palette)
{
    auto color = placeholderOverWindow(palette);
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
