/*
 * Attaches a small event filter to a widget that runs a callback on its palette changes. Calling
 * followPalette again adds another filter beside the first.
 */
#include "widgets/follow_palette.hpp"

#include <utility>

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace quillmark {

namespace {

// Owned by the widget it watches, so it goes with it.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget& widget, std::function<void()> apply) : QObject(&widget), m_apply(std::move(apply))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::PaletteChange) {
            m_apply();
        }
        // The event goes on to the widget, whose own palette handling still runs after the
        // callback.
        return false;
    }

private:
    std::function<void()> m_apply;
};

} // namespace

void followPalette(QWidget& widget, std::function<void()> apply)
{
    // No pointer is kept because the constructor makes the widget the parent, which deletes the
    // follower.
    new PaletteFollower(widget, std::move(apply));
}

} // namespace quillmark
