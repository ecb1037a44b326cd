#pragma once

#include <QPalette>
#include <QWidget>

namespace quillmark {

// A container drawn as a rounded rectangle filled with one colour of the
// palette (the controls' background unless told otherwise).
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoundedPanel(qreal cornerRadius, QWidget* parent = nullptr, QPalette::ColorRole fill = QPalette::Base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    QPalette::ColorRole m_fill;
};

} // namespace quillmark
