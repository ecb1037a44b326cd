#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QSettings>

#include "storage/keychain_service.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/quillmark_app.hpp"
#include "window/readable_placeholders.hpp"
#include "workspace/open_file_limit.hpp"

namespace {

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0') ||
           (platform != nullptr && *platform != '\0');
}

} // namespace

int main(int argc, char** argv)
{
    if (!hasDisplay()) {
        std::fputs("Quillmark needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 2;
    }
    // Before any thread or pipe exists: many transfers at once need more
    // descriptors than a session's usual soft limit.
    quillmark::OpenFileLimit::raiseToHardLimit();
    QApplication application(argc, argv);
    quillmark::QuillmarkApp::setUpApplication();
    const quillmark::ReadablePlaceholders placeholders;

    // The native store: an INI file under the user's config folder.
    QSettings settings;
    quillmark::QuillmarkApp app(settings, quillmark::KeychainService::shared());
    app.window().show();
    return application.exec();
}
