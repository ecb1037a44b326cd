#pragma once

#include <QWidget>

namespace quillmark {

// The accent outline over a pane while files are dragged over it. It lies on
// top of the pane's children and lets every mouse event through.
class DropOutline : public QWidget {
    Q_OBJECT

public:
    explicit DropOutline(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillmark
