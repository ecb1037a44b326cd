#pragma once

#include <QString>

namespace quillmark {

// Every text the window and the sheets show goes through the one English
// catalogue: dotted keys ("pane.left") and English texts that are their own
// keys alike. The catalogue gives each dotted key its words and adapts the
// English texts for Linux, so neither a key nor a macOS word reaches the screen.
QString uiText(const char* key);

} // namespace quillmark
