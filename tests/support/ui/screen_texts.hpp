#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace quillmark::test {

// Every text a widget tree puts on screen or in a tooltip: labels, buttons,
// actions, menus, window titles, placeholders, table headers and cells,
// combo-box entries. Each entry names where it was found.
QStringList screenTexts(const QWidget* root);

// The entries of screenTexts that still show a dotted catalogue key
// ("pane.left") or a macOS word, i.e. texts the catalogue missed.
QStringList untranslatedTexts(const QWidget* root);

} // namespace quillmark::test
