#pragma once

#include <functional>

class QWidget;

namespace quillmark {

// Calls `apply` each time `widget`'s palette changes (a light or dark desktop,
// a theme switched while running), for the colours a view sets on things that
// cannot follow by themselves: tool-button icons, filled segments and buttons,
// an item model's colours. A tinted text or symbol is a TintedLabel or a
// SymbolLabel instead. `apply` is not called now; the view colours itself
// once when it is built.
void followPalette(QWidget& widget, std::function<void()> apply);

} // namespace quillmark
