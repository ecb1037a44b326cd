#pragma once

#include <QFont>

namespace quillmark {

// The text sizes the views name, scaled from the application's own font so
// they follow the user's desktop setting: callout for names, caption for
// small labels and buttons, the smallest caption for secondary lines.
class UiFonts {
public:
    static QFont callout(QFont::Weight weight = QFont::Normal);
    static QFont caption(QFont::Weight weight = QFont::Normal);
    static QFont smallestCaption();
};

} // namespace quillmark
