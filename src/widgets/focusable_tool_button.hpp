#pragma once

#include <QToolButton>

namespace quillmark {

// A flat tool button that shows the keyboard's focus: the style draws none
// for a raised-on-hover button, so the ring is drawn here.
class FocusableToolButton : public QToolButton {
    Q_OBJECT

public:
    explicit FocusableToolButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmark
