#pragma once

#include <QColor>
#include <QPalette>

namespace quillmark {

// The colours the views name. Accent and the secondary texts follow the
// palette (light or dark); the signal colours are fixed shades that stay
// readable on both.
class UiColors {
public:
    static QColor accent(const QPalette& palette);
    static QColor secondaryText(const QPalette& palette);
    static QColor tertiaryText(const QPalette& palette);
    static QColor green();
    static QColor red();
    static QColor orange();
    static QColor teal();
    static QColor blue();
};

} // namespace quillmark
