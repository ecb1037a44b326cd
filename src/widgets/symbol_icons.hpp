#pragma once

#include <span>
#include <string_view>

#include <QColor>
#include <QIcon>
#include <QString>

namespace quillmark {

// The records and views name icons by symbol ("folder.fill"); this is the one
// table that turns each into a freedesktop icon name. The icon comes from the
// user's theme when it has one, else from the Adwaita icons built into the
// program, so every symbol shows something on any desktop.
class SymbolIcons {
public:
    struct Entry {
        std::string_view symbol;
        std::string_view freedesktopName;
    };

    static std::span<const Entry> table();
    // Empty for a symbol the table does not know.
    static QString freedesktopName(std::string_view symbol);
    // The bundled file behind a freedesktop name (":/icons/adwaita/…svg").
    static QString bundledPath(const QString& freedesktopName);

    // The icon as the theme draws it (null for an unknown symbol).
    static QIcon icon(std::string_view symbol);
    // The icon filled with one colour, as the views tint their symbols.
    static QIcon tinted(std::string_view symbol, const QColor& color, int size = 16);
};

} // namespace quillmark
