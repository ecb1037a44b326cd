#pragma once

#include <QPushButton>

namespace quillmark {

// A push button filled with the accent colour: the look of a sheet's main
// action. It is never the dialog's default button, so Return does not press it.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillmark
