/*
 * Tracks one held button from press to release. m_index marks the hold, and m_button means
 * something only while that index is valid.
 */
#include "widgets/in_cell_button_press.hpp"

#include <QMouseEvent>

namespace quillmark {

std::optional<QPoint> InCellButtonPress::position(const QEvent& event)
{
    const auto type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) {
        return std::nullopt;
    }
    return static_cast<const QMouseEvent&>(event).position().toPoint();
}

InCellButtonPress::Outcome InCellButtonPress::mouseEvent(const QEvent& event, const QModelIndex& index,
                                                         std::optional<int> button)
{
    // position doubles as the type test that makes the cast valid, so it has to come first.
    if (!position(event) || static_cast<const QMouseEvent&>(event).button() != Qt::LeftButton) {
        return Outcome::none;
    }
    if (event.type() == QEvent::MouseButtonRelease) {
        if (!m_index.isValid()) {
            return Outcome::none;
        }
        // An absent button never equals m_button, so a release beside the buttons gives released.
        const bool same = m_index == index && button == m_button;
        m_index = QPersistentModelIndex();
        return same ? Outcome::clicked : Outcome::released;
    }
    // A double-click on a button is a second press of it, never a row activation.
    if (!button) {
        return Outcome::none;
    }
    // The persistent index follows its row when the model moves it and turns invalid when the row
    // is removed; the later release then gives none.
    m_index = index;
    m_button = *button;
    return Outcome::pressed;
}

} // namespace quillmark
