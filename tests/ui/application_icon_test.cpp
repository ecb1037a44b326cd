/*
 * Checks that the application icon renders at several sizes and that the window, the application
 * and the About box show that same picture. The test starts the whole program through its fixture,
 * opens the About box by its menu entry and compares rendered pixels with samePicture.
 */
#include "window/quillmark_app.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include "support/ui/screenshots.hpp"
#include "support/ui/workspace_window_test.hpp"
#include "window/dual_pane_workspace_view.hpp"

namespace quillmark {
namespace {

// Two icons are the same picture when they render alike at a size.
bool samePicture(const QPixmap& shown, const QIcon& expected, int size)
{
    // Two empty images would compare equal, so a missing icon is ruled out first. Both sides are
    // brought to one pixel format so that a difference in storage does not count.
    return !shown.isNull() && shown.toImage().convertToFormat(QImage::Format_ARGB32) ==
                                  expected.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QAction* menuAction(QMenuBar& bar, const QString& text)
{
    // Looks one level deep: entries of the bar's own menus are found, those inside submenus are
    // not.
    for (auto* menu : bar.actions()) {
        if (menu->menu() == nullptr) {
            continue;
        }
        for (auto* action : menu->menu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
    }
    return nullptr;
}

using ApplicationIconTest = test::WorkspaceWindowTest;

TEST_F(ApplicationIconTest, TheWindowAndTheAboutBoxShowTheApplicationsOwnIcon)
{
    const auto icon = QuillmarkApp::applicationIcon();
    ASSERT_FALSE(icon.isNull());
    // The bundled SVG renders at every size the desktop asks for.
    for (const int size : {16, 32, 64, 256}) {
        const auto image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        // A pixmap of the right size could still be blank; a centre pixel that is not fully
        // transparent shows that something was drawn.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0) << size;
    }

    start();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_TRUE(samePicture(window().windowIcon().pixmap(48, 48), icon, 48));
    EXPECT_TRUE(samePicture(QApplication::windowIcon().pixmap(48, 48), icon, 48));

    auto* about = menuAction(*window().menuBar(), QStringLiteral("About Quillmark"));
    ASSERT_NE(about, nullptr);
    about->trigger();
    QMessageBox* box = nullptr;
    // The box is looked up again on each round, as it need not exist yet when trigger returns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            box = window().findChild<QMessageBox*>();
            return box != nullptr && box->isVisible();
        },
        2000));
    EXPECT_TRUE(samePicture(box->iconPixmap(), icon, 64));
    test::grabInBothPalettes(box, QStringLiteral("about-box"));
    box->accept();
}

} // namespace
} // namespace quillmark
