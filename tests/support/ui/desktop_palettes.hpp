#pragma once

#include <vector>

#include <QPalette>
#include <QString>

namespace quillmark::test {

struct DesktopPalette {
    QString name;
    QPalette palette;
};

// Real desktop palettes, their colours as the desktops publish them: Qt's
// standard light palette, Fusion dark, KDE's Breeze and Breeze Dark (as Qt's
// KDE theme reads them from kdeglobals, placeholder role left at Qt's
// default), GNOME's Adwaita and Adwaita dark, and Windows' High Contrast Black.
std::vector<DesktopPalette> desktopPalettes();

} // namespace quillmark::test
