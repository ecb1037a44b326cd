#pragma once

#include <QFont>

namespace quillmark {

// The sheets' text styles, scaled from the application's font so that they
// follow the desktop's font size: titles larger, captions smaller.
class SheetFonts {
public:
    static QFont title2();
    static QFont title3();
    static QFont headline();
    static QFont body();
    static QFont callout();
    static QFont caption();
    static QFont caption2();

    static QFont weighted(QFont font, QFont::Weight weight);
};

} // namespace quillmark
