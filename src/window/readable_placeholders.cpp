/*
 * Filters the application's events and rewrites the placeholder role of its palette when the
 * colour is not the wanted one. The constructor installs the filter and applies the colour once,
 * so a QApplication must exist by then.
 */
#include "window/readable_placeholders.hpp"

#include <QEvent>
#include <QApplication>
#include <QPalette>

#include "widgets/ui_colors.hpp"

namespace quillmark {

ReadablePlaceholders::ReadablePlaceholders(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    apply();
}

QPalette ReadablePlaceholders::mended(const QPalette& palette)
{
    auto result = palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const Surface field{palette.color(group, QPalette::Base), palette.color(group, QPalette::Text)};
        result.setColor(group, QPalette::PlaceholderText, UiColors::tertiaryText(field));
    }
    return result;
}

// A filter on the application object sees the events of other objects too, hence the check on
// watched. The event is passed on, not consumed.
bool ReadablePlaceholders::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void ReadablePlaceholders::apply()
{
    const auto current = QApplication::palette();
    const auto wanted = mended(current);
    // Setting the palette sends another change; it finds nothing left to do.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The wanted colour depends only on Base and Text, which stay untouched, so the nested run
        // finds equal colours and the recursion ends. One differing group is enough, as the new
        // palette carries all three.
        if (current.color(group, QPalette::PlaceholderText) != wanted.color(group, QPalette::PlaceholderText)) {
            QApplication::setPalette(wanted);
            return;
        }
    }
}

} // namespace quillmark
