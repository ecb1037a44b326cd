/*
 * Pairs a background with the text colour that belongs to it, both made opaque so that contrast
 * can be worked out from two solid colours. The choice of role and palette is made in ofItem and
 * behind, which then leave the reading to of.
 */
#include "widgets/surface.hpp"

#include <QStyleOptionViewItem>
#include <QWidget>

#include "widgets/ui_colors.hpp"

namespace quillmark {

namespace {

QPalette::ColorRole textRoleOn(QPalette::ColorRole background)
{
    switch (background) {
    case QPalette::Base:
    case QPalette::AlternateBase:
        return QPalette::Text;
    case QPalette::Button:
        return QPalette::ButtonText;
    case QPalette::ToolTipBase:
        return QPalette::ToolTipText;
    case QPalette::Highlight:
        return QPalette::HighlightedText;
    default:
        return QPalette::WindowText;
    }
}

// rgb() leaves the alpha out.
QColor opaque(const QColor& color)
{
    return QColor::fromRgb(color.rgb());
}

} // namespace

Surface Surface::of(const QPalette& palette, QPalette::ColorRole background)
{
    return Surface{opaque(palette.color(background)), opaque(palette.color(textRoleOn(background)))};
}

Surface Surface::ofItem(const QStyleOptionViewItem& option)
{
    // Selection is tested first, so a selected row on an alternate line gets the highlight
    // colours.
    if (option.state.testFlag(QStyle::State_Selected)) {
        return of(option.palette, QPalette::Highlight);
    }
    if (option.features.testFlag(QStyleOptionViewItem::Alternate)) {
        return of(option.palette, QPalette::AlternateBase);
    }
    return of(option.palette, QPalette::Base);
}

Surface Surface::behind(const QWidget& widget)
{
    // The parent's palette: the widget's own may carry the colour being chosen.
    const auto* parent = widget.parentWidget();
    // A widget without a parent has only its own palette to go by.
    return of(parent != nullptr ? parent->palette() : widget.palette(), widget.backgroundRole());
}

Surface Surface::washedWith(const QColor& wash) const
{
    // The wash is flattened into the background, which stays opaque; the text colour is kept as it
    // was.
    return Surface{UiColors::composited(wash, background), text};
}

} // namespace quillmark
