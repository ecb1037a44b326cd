#pragma once

#include <QRgb>

namespace quillmark {

// One of the maker's other applications, as the more-tools sheet lists it.
struct ToolItem {
    // Stable identifier of the row.
    const char* id;
    const char* name;
    // One sentence, English; looked up in the catalogue as its own key.
    const char* tagline;
    // A symbol of SymbolIcons' table.
    const char* icon;
    // The accent of the row's badge.
    QRgb tint;
    // The application's web page: an absolute https link.
    const char* url;
};

} // namespace quillmark
