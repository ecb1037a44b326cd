#include "window/ui_colors.hpp"

namespace quillmark {

QColor UiColors::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor UiColors::secondaryText(const QPalette& palette)
{
    auto color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(1.0);
    return color;
}

QColor UiColors::tertiaryText(const QPalette& palette)
{
    auto color = palette.color(QPalette::PlaceholderText);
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

} // namespace quillmark
