/*
 * Builds the table of named palettes that tests can run a view against. Each entry is a row of
 * colour strings which paletteOf() spreads over the Qt colour roles, first the same for all colour
 * groups and then with separate text colours for the disabled one. The palettes are built anew on
 * every call, so a caller may change its copy.
 */
#include "support/ui/desktop_palettes.hpp"

namespace quillmark::test {

namespace {

// The rows below fill these fields by position, and all have the same type, so a swapped pair or a
// field added in the middle still compiles but gives wrong colours. In the "standard" row the
// tenth string, "#bebebe", is disabledText.
struct Colors {
    const char* window;
    const char* windowText;
    const char* base;
    const char* alternateBase;
    const char* text;
    const char* button;
    const char* buttonText;
    const char* highlight;
    const char* highlightedText;
    const char* disabledText;
    const char* light;
    const char* mid;
    const char* dark;
};

QPalette paletteOf(const Colors& colors)
{
    // This constructor derives a full palette from the button and window colours, which leaves
    // usable values in the roles not set below.
    QPalette palette(QColor(colors.button), QColor(colors.window));
    // Writes the active, inactive and disabled groups alike.
    const auto set = [&palette](QPalette::ColorRole role, const char* color) {
        palette.setColor(QPalette::All, role, QColor(color));
    };
    set(QPalette::Window, colors.window);
    set(QPalette::WindowText, colors.windowText);
    set(QPalette::Base, colors.base);
    set(QPalette::AlternateBase, colors.alternateBase);
    set(QPalette::Text, colors.text);
    set(QPalette::Button, colors.button);
    set(QPalette::ButtonText, colors.buttonText);
    set(QPalette::Highlight, colors.highlight);
    set(QPalette::HighlightedText, colors.highlightedText);
    set(QPalette::ToolTipBase, colors.base);
    set(QPalette::ToolTipText, colors.text);
    set(QPalette::Light, colors.light);
    set(QPalette::Midlight, colors.light);
    set(QPalette::Mid, colors.mid);
    set(QPalette::Dark, colors.dark);
    set(QPalette::Shadow, colors.dark);
    // What Qt leaves there unless the desktop says otherwise.
    palette.setColor(QPalette::All, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    // Has to come after the calls above, since setting a role for all groups would overwrite the
    // disabled colour. Other roles, such as Highlight, look the same disabled as enabled.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(colors.disabledText));
    }
    return palette;
}

} // namespace

std::vector<DesktopPalette> desktopPalettes()
{
    // Rows follow the field order of Colors; tooltips reuse base and text, Midlight reuses light
    // and Shadow reuses dark.
    return {
        {"standard", paletteOf({"#efefef", "#000000", "#ffffff", "#f7f7f7", "#000000", "#efefef", "#000000", "#308cc6",
                                "#ffffff", "#bebebe", "#ffffff", "#b8b8b8", "#9f9f9f"})},
        {"fusion-dark", paletteOf({"#323232", "#f0f0f0", "#242424", "#202020", "#f0f0f0", "#323232", "#f0f0f0",
                                   "#308cc6", "#f0f0f0", "#828282", "#4b4b4b", "#262626", "#212121"})},
        {"breeze", paletteOf({"#eff0f1", "#232629", "#ffffff", "#f7f7f7", "#232629", "#fcfcfc", "#232629", "#3daee9",
                              "#ffffff", "#a0a1a3", "#ffffff", "#bcbebf", "#888e93"})},
        {"breeze-dark", paletteOf({"#202326", "#fcfcfc", "#141618", "#1d1f22", "#fcfcfc", "#292c30", "#fcfcfc",
                                   "#3daee9", "#fcfcfc", "#525860", "#151618", "#373b40", "#525860"})},
        {"adwaita", paletteOf({"#f6f5f4", "#2e3436", "#ffffff", "#f8f8f7", "#2e3436", "#f6f5f4", "#2e3436", "#3584e4",
                               "#ffffff", "#929595", "#ffffff", "#cdc7c2", "#b6b6b3"})},
        {"adwaita-dark", paletteOf({"#353535", "#eeeeec", "#2d2d2d", "#323232", "#ffffff", "#353535", "#eeeeec",
                                    "#15539e", "#ffffff", "#919190", "#454545", "#1b1b1b", "#232323"})},
        {"high-contrast-black", paletteOf({"#000000", "#ffffff", "#000000", "#000000", "#ffffff", "#000000", "#ffffff",
                                           "#1aebff", "#000000", "#3ff23f", "#ffffff", "#ffffff", "#ffffff"})},
    };
}

} // namespace quillmark::test
