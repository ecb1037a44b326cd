#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QLabel>
#include <QPalette>

namespace quillmark {

// A symbol image in a colour taken from the palette, drawn again when the
// palette changes.
class SymbolLabel : public QLabel {
    Q_OBJECT

public:
    using Tint = std::function<QColor(const QPalette&)>;

    SymbolLabel(std::string symbol, int size, Tint tint, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void draw();

    std::string m_symbol;
    int m_size;
    Tint m_tint;
};

} // namespace quillmark
