#pragma once

class QKeyEvent;

namespace quillmark {

// The keys that work a focused row of a list or table, the same everywhere.
class RowKeys {
public:
    // Return, Enter or Space, without modifiers: the row's button, as a click on it.
    static bool pressesButton(const QKeyEvent& event);
    // The menu key or Shift+F10: the row's menu.
    static bool opensMenu(const QKeyEvent& event);
};

} // namespace quillmark
