#pragma once

#include <optional>

#include <QPersistentModelIndex>
#include <QPoint>

class QEvent;

namespace quillmark {

// The rule every button painted inside an item view's cells follows, as a
// real button does: a press on it holds it, and only a release on the same
// button of the same row clicks it. A release anywhere ends the hold.
class InCellButtonPress {
public:
    enum class Outcome {
        // Not a left-button event on a button, nor the end of a hold: the view handles it.
        none,
        pressed,
        // The hold ended away from the button it began on.
        released,
        clicked,
    };

    // Where a mouse press, release or double-click happened; absent for any other event.
    static std::optional<QPoint> position(const QEvent& event);

    // `button` is which enabled button of the row is under the mouse, if any.
    Outcome mouseEvent(const QEvent& event, const QModelIndex& index, std::optional<int> button);

    bool holds(const QModelIndex& index) const { return m_index.isValid() && m_index == index; }
    // The row whose button is held down, if any.
    const QPersistentModelIndex& heldRow() const { return m_index; }

private:
    QPersistentModelIndex m_index;
    int m_button = 0;
};

} // namespace quillmark
