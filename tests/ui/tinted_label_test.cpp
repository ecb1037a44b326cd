#include <gtest/gtest.h>

#include "support/ui/desktop_palettes.hpp"
#include "widgets/rounded_panel.hpp"
#include "widgets/tinted_label.hpp"
#include "widgets/ui_colors.hpp"

namespace quillmark {
namespace {

// A label on a Base-filled panel draws in Text, not WindowText: the tint
// has to land in that role, and follow each palette the panel is given.
TEST(TintedLabel, OnABasePanelDrawsInItsTintUnderEveryDesktopPalette)
{
    RoundedPanel panel(8);
    auto* caption = new TintedLabel(TintedLabel::Tint::secondary, QStringLiteral("Source"), &panel);
    ASSERT_EQ(caption->foregroundRole(), QPalette::Text);
    for (const auto& desktop : test::desktopPalettes()) {
        panel.setPalette(desktop.palette);
        const auto drawn = caption->palette().color(caption->foregroundRole());
        EXPECT_EQ(drawn, UiColors::secondaryText(Surface::of(desktop.palette, QPalette::Base)))
            << desktop.name.toStdString();
        EXPECT_NE(drawn, desktop.palette.color(QPalette::Text)) << desktop.name.toStdString();
    }
}

} // namespace
} // namespace quillmark
