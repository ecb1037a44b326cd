#pragma once

#include <QString>

class QWidget;

namespace quillmark::test {

// Grabs the widget twice, on a light and on a dark palette, into
// <build>/screenshots/<name>-light.png and -dark.png, for a person to look at.
// The application's palette is restored afterwards.
void grabInBothPalettes(QWidget* widget, const QString& name);

} // namespace quillmark::test
