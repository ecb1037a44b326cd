/*
 * Replaces the combo box's label painting so that a long name is elided to the room the style
 * leaves for it. Painting and tooltip both go through shownText, so the full name joins the help
 * text exactly when the label is shortened. The tooltip is worked out again when the text, the
 * help or the width changes.
 */
#include "window/connection_picker.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace quillmark {

ConnectionPicker::ConnectionPicker(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &ConnectionPicker::updateToolTip);
}

void ConnectionPicker::setHelp(const QString& help)
{
    m_help = help;
    updateToolTip();
}

int ConnectionPicker::textWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const auto field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style puts the icon and a small gap before the text.
    const int icon = option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4;
    // A picker narrower than its icon gives 0, not a negative width.
    return std::max(0, field.width() - icon);
}

QString ConnectionPicker::shownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textWidth());
}

void ConnectionPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Replaced in the option alone: currentText() stays whole for the rest of the program.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ConnectionPicker::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    // A new width can start or end the eliding without any change of text.
    updateToolTip();
}

void ConnectionPicker::updateToolTip()
{
    const bool elided = shownText() != currentText();
    setToolTip(elided ? currentText() + '\n' + m_help : m_help);
}

} // namespace quillmark
