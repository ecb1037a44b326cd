/*
 * Renders a widget to two PNG files by switching the palette of the whole application, first to
 * the style's standard one and then to a hand-made dark one. grabInBothPalettes saves the current
 * palette before the first switch and sets it again after the second grab; grabInto lets the
 * widget take on the new colours before it is drawn.
 */
#include "support/ui/screenshots.hpp"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <QWidget>

namespace quillmark::test {

namespace {

// Colour roles not set here keep what a default-constructed palette gives them.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe8, 0xe8, 0xea);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0x9a, 0xa0));
    palette.setColor(QPalette::Light, QColor(0x45, 0x45, 0x48));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3d));
    palette.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, Qt::black);
    // The calls above set a role for all colour groups at once, so the disabled colours have to
    // come after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x75));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x75));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x75));
    return palette;
}

void grabInto(QWidget* widget, const QString& file)
{
    // A palette change reaches the widgets through events; grabbing before these are handled could
    // still show the old colours.
    QApplication::processEvents();
    QTest::qWait(20);
    widget->grab().save(file);
}

} // namespace

void grabInBothPalettes(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(QM_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const auto original = QApplication::palette();
    QApplication::setPalette(QApplication::style()->standardPalette());
    grabInto(widget, folder + "/" + name + "-light.png");
    QApplication::setPalette(darkPalette());
    grabInto(widget, folder + "/" + name + "-dark.png");
    QApplication::setPalette(original);
}

} // namespace quillmark::test
