#pragma once

#include <QColor>
#include <QPalette>

class QStyleOptionViewItem;
class QWidget;

namespace quillmark {

// What a colour is drawn on: the background and the palette's text colour
// that goes with it. Secondary colours are made from the two, so they follow
// any palette, light, dark or high-contrast.
struct Surface {
    QColor background;
    QColor text;

    // A background role with its text role: Text on Base and AlternateBase,
    // ButtonText on Button, ToolTipText on ToolTipBase, HighlightedText on
    // Highlight, WindowText on Window.
    static Surface of(const QPalette& palette, QPalette::ColorRole background);
    // The row of an item view as the style fills it: the selection, the
    // alternate row colour or the view's base.
    static Surface ofItem(const QStyleOptionViewItem& option);
    // What a widget that fills no background of its own is drawn on: the
    // background of the nearest widget behind it that names one, else the
    // window's, in its parent's palette. For painting and for the widget's
    // own palette change; a view colouring its children when its palette
    // changes takes Surface::of(palette, child.backgroundRole()), as the
    // children's palettes follow only after it.
    static Surface behind(const QWidget& widget);
    // The same surface under a see-through wash (a tinted badge or pill).
    Surface washedWith(const QColor& wash) const;
};

} // namespace quillmark
