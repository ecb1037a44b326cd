#pragma once

#include <vector>

#include <QColor>
#include <QPointF>
#include <QString>

class QWidget;

namespace quillmark::test {

// A text or a symbol as a widget drew it: its colour and what lay under its
// middle at that moment, both opaque.
struct DrawnInk {
    enum class Kind { text, symbol };
    Kind kind;
    QString text;
    QColor color;
    QColor background;
    QPointF at;
};

// Renders a widget and its children through a paint engine that draws
// nothing but notes every fill, text and symbol image, so a test can judge
// the colours a view really uses against what they are drawn on.
std::vector<DrawnInk> recordInks(QWidget& widget);

} // namespace quillmark::test
