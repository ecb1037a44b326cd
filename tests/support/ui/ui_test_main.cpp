#include <gmock/gmock.h>

#include <QApplication>
#include <QStyleFactory>

#include "window/quillmark_app.hpp"
#include "window/readable_placeholders.hpp"

// The window's tests run inside a QApplication with the English catalogue
// the program loads, on the offscreen platform unless told otherwise.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!quillmark::QuillmarkApp::installTranslations()) {
        std::fputs("The English catalogue is not built into the program.\n", stderr);
        return 1;
    }
    const quillmark::ReadablePlaceholders placeholders;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
