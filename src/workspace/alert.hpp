#pragma once

#include <QString>
#include <QStringList>

namespace quillmark {

// One modal alert as the workspace asks for it; the window layer decides how
// it looks. The texts are shown as they stand.
struct Alert {
    enum class Style {
        informational,
        warning,
    };

    Style style = Style::informational;
    QString messageText;
    QString informativeText;
    // Left to right as the platform orders them; the first is the default.
    QStringList buttons;

    bool operator==(const Alert&) const = default;
};

} // namespace quillmark
