/*
 * Works out text and accent colours that stay legible on a given surface. The surface-based
 * colours pass through atLeast, which measures contrast and moves a colour toward the surface's
 * text colour only as far as needed. The fixed hues such as green and red are raw values; readable
 * fits them to a surface.
 */
#include "widgets/ui_colors.hpp"

#include <cmath>

#include <QWidget>

namespace quillmark {

namespace {

// How far toward the background the secondary and tertiary texts go before
// their contrast floor is applied.
constexpr double secondaryBlend = 0.4;
// For black on white, 0.4 gives the grey 102 and 0.55 the lighter grey 140.
constexpr double tertiaryBlend = 0.55;

double linear(double channel)
{
    // Undoes the sRGB curve for a channel from 0 to 1, since luminance has to be summed in linear
    // light.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& color)
{
    const auto rgb = color.toRgb();
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// Painting happens in 8 bits a channel, so the colours are judged that way too.
QColor mixed(const QColor& from, const QColor& to, double toward)
{
    const auto channel = [toward](int a, int b) {
        return static_cast<int>(std::lround(a * (1.0 - toward) + b * toward));
    };
    const auto a = from.toRgb();
    const auto b = to.toRgb();
    // The result is opaque: the alpha of both colours is dropped.
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

QColor opaque(const QColor& color)
{
    auto solid = color.toRgb();
    solid.setAlpha(255);
    return solid;
}

// The colour itself if it stands out enough, else the least step toward the
// text colour that does. A palette whose own text falls short gets its text.
QColor atLeast(const QColor& wanted, const Surface& on, double ratio)
{
    const auto background = opaque(on.background);
    const auto text = opaque(on.text);
    if (UiColors::contrastRatio(wanted, background) >= ratio) {
        return wanted;
    }
    // Checked before the search, which needs an end that passes.
    if (UiColors::contrastRatio(text, background) < ratio) {
        return text;
    }
    // Throughout the search the mix at fails falls short and the mix at passes is enough. Sixteen
    // halvings narrow the gap to 1/65536, finer than one 8-bit step.
    double fails = 0.0;
    double passes = 1.0;
    for (int step = 0; step < 16; ++step) {
        const double middle = (fails + passes) / 2;
        if (UiColors::contrastRatio(mixed(wanted, text, middle), background) >= ratio) {
            passes = middle;
        } else {
            fails = middle;
        }
    }
    const auto found = mixed(wanted, text, passes);
    // Rounding to 8 bits can make contrast uneven along the way, so the result is measured once
    // more, with the text colour as fallback.
    return UiColors::contrastRatio(found, background) >= ratio ? found : text;
}

double ratioFor(UiColors::Ink ink)
{
    return ink == UiColors::Ink::text ? UiColors::textContrast : UiColors::secondaryContrast;
}

} // namespace

QColor UiColors::accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor UiColors::textOnAccent(const QPalette& palette)
{
    const auto fill = accent(palette);
    const auto selected = opaque(palette.color(QPalette::HighlightedText));
    // The text must be readable on the accent and on a lighter shade of it, so it suits a fill
    // that uses both.
    if (contrastRatio(selected, fill.lighter(115)) >= textContrast && contrastRatio(selected, fill) >= textContrast) {
        return selected;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // The better of the two is taken without a minimum; a tie goes to black.
    return contrastRatio(black, fill) >= contrastRatio(white, fill) ? black : white;
}

QColor UiColors::accent(const QPalette& palette, const Surface& on, Ink ink)
{
    // Unlike the overload without a surface, this may return a colour shifted away from the
    // palette's highlight.
    return readable(palette.color(QPalette::Highlight), on, ink);
}

QColor UiColors::secondaryText(const Surface& on)
{
    return atLeast(mixed(on.text, on.background, secondaryBlend), on, textContrast);
}

QColor UiColors::tertiaryText(const Surface& on)
{
    return atLeast(mixed(on.text, on.background, tertiaryBlend), on, secondaryContrast);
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

QColor UiColors::readable(const QColor& wanted, const Surface& on, Ink ink)
{
    return atLeast(opaque(wanted), on, ratioFor(ink));
}

double UiColors::contrastRatio(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The order of the arguments does not matter. Equal colours give 1, and black with white gives
    // 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor UiColors::composited(const QColor& top, const QColor& bottom)
{
    const auto over = top.toRgb();
    // The top colour's alpha becomes the mixing share: black at alpha 51 of 255 over white is a
    // share of 0.2 and gives the grey 204. Alpha 0 returns the bottom colour.
    return mixed(opaque(bottom), opaque(over), over.alphaF());
}

void UiColors::setTextColor(QWidget* widget, const QColor& color)
{
    // Only these roles are set; the others keep following the parent.
    QPalette palette;
    // Disabled is left out of the groups written here.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget->setPalette(palette);
}

} // namespace quillmark
