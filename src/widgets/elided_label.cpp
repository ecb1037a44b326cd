/*
 * Keeps the whole text in m_fullText and gives QLabel only what fits. Changes of text, width or
 * font lead to elide, which recomputes the shown text from the whole one, so a label that grows
 * gets its text back.
 */
#include "widgets/elided_label.hpp"

#include <QEvent>
#include <QFontMetrics>

namespace quillmark {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), m_mode(mode)
{
    // Ignored lets a layout make the label narrower than its hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Keeps text that looks like markup from being rendered as rich text.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText) {
        return;
    }
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Measures the whole text; QLabel's own width would follow the shortened one.
    return {metrics.horizontalAdvance(m_fullText) + 2 * margin(), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        elide();
    }
}

void ElidedLabel::elide()
{
    const auto shown = fontMetrics().elidedText(m_fullText, m_mode, contentsRect().width());
    setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace quillmark
