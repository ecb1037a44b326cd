#pragma once

#include <QFont>

namespace quillmark {

// The text styles the views name, scaled from the application's own font so
// they follow the user's desktop setting: titles for sheet headings, headline
// and body for ordinary text, callout for names, caption for small labels and
// buttons, the smallest caption for secondary lines.
class UiFonts {
public:
    static QFont title(QFont::Weight weight = QFont::Normal);
    static QFont title2(QFont::Weight weight = QFont::Normal);
    static QFont title3(QFont::Weight weight = QFont::Normal);
    static QFont headline();
    static QFont body(QFont::Weight weight = QFont::Normal);
    static QFont callout(QFont::Weight weight = QFont::Normal);
    static QFont caption(QFont::Weight weight = QFont::Normal);
    static QFont smallestCaption(QFont::Weight weight = QFont::Normal);

    static QFont weighted(QFont font, QFont::Weight weight);
    // A step below the font given, for secondary lines beside it.
    static QFont smaller(QFont font);
    // The system's fixed-width font at the size and weight of the given one.
    static QFont monospaced(const QFont& sized);
};

} // namespace quillmark
