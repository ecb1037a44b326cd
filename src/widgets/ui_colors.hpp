#pragma once

#include <QColor>
#include <QPalette>

#include "widgets/surface.hpp"

class QWidget;

namespace quillmark {

// The colours the views name. Accent and the secondary texts follow the
// palette; green, red, orange, teal and blue are fixed hues. Every colour a
// view draws text or a symbol in is taken for the surface it is drawn on and
// kept readable there (WCAG 2 contrast: 4.5:1 for text, 3:1 for secondary
// text and symbols): a colour that falls short moves toward the surface's
// text colour until it is.
class UiColors {
public:
    enum class Ink { text, symbol };

    static constexpr double textContrast = 4.5;
    static constexpr double secondaryContrast = 3.0;

    // The accent as a fill: the selection, a prominent button, a progress bar.
    static QColor accent(const QPalette& palette);
    // The text on a control filled with the accent (a chosen segment, a
    // prominent button): the selection's text colour where it stands out
    // there, else black or white, whichever stands out more. Styles shade
    // such fills, so the test allows for a lighter one.
    static QColor textOnAccent(const QPalette& palette);
    // The accent as text or a symbol on a surface.
    static QColor accent(const QPalette& palette, const Surface& on, Ink ink);

    // The text colour blended toward the background: secondary (sizes,
    // dates, captions) and tertiary (dimmed) texts and symbols.
    static QColor secondaryText(const Surface& on);
    static QColor tertiaryText(const Surface& on);

    // The fixed hues as fills and washes.
    static QColor green();
    static QColor red();
    static QColor orange();
    static QColor teal();
    static QColor blue();
    // A fixed hue (or any colour) as text or a symbol on a surface.
    static QColor readable(const QColor& wanted, const Surface& on, Ink ink);

    // The WCAG 2 contrast ratio of two opaque colours, 1 to 21.
    static double contrastRatio(const QColor& first, const QColor& second);
    // A see-through colour laid over an opaque one.
    static QColor composited(const QColor& top, const QColor& bottom);

    // Colours a label's text (and a check box's or button's), active or not.
    // A colour taken from the palette is set again when the palette changes.
    static void setTextColor(QWidget* widget, const QColor& color);
};

} // namespace quillmark
