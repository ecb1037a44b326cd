// Grabs the window and each sheet as the desktop the program runs on draws
// them (platform theme, palette, style), into PNG files for a person to look
// at. scripts/screenshots runs it on a virtual display under a light and a
// dark desktop theme.
//
// Usage: grab_window_and_sheets OUTPUT_FOLDER NAME
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QTest>

#include "support/qt/temporary_settings.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_view.hpp"
#include "window/presign_request.hpp"
#include "window/quillmark_app.hpp"
#include "window/readable_placeholders.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/update_checker.hpp"

using namespace quillmark;

namespace {

bool grab(QWidget& widget, const QString& file)
{
    QApplication::processEvents();
    QTest::qWait(150);
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: grab_window_and_sheets OUTPUT_FOLDER NAME\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(folder);
    QuillmarkApp::installTranslations();
    const ReadablePlaceholders placeholders;
    std::printf("platform %s, window %s, text %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::palette().color(QPalette::Window).name()),
                qPrintable(QApplication::palette().color(QPalette::WindowText).name()));

    test::TemporarySettings defaults;
    defaults.settings().setValue(AnonymousTelemetry::telemetryEnabledKey, false);
    defaults.settings().setValue(UpdateChecker::lastUpdateCheckKey,
                                 static_cast<double>(QDateTime::currentSecsSinceEpoch()));
    test::UntouchableKeychain keychain;
    test::ScriptedFileDialogs dialogs;
    QuillmarkApp app(defaults.settings(), keychain, &dialogs);
    auto& window = app.window();
    auto& state = app.appState();
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitFor([&] { return !state.leftPane().isLoading() && !state.rightPane().isLoading(); }, 5000)) {
        std::fputs("the panes did not load\n", stderr);
        return 1;
    }
    window.filePane(PaneSide::left)->fileTable()->selectRow(1);

    bool written = grab(window, folder + "/window-" + name + ".png");
    // The same at the minimum size, with a filter that matches nothing.
    state.rightPane().setFilterText("zzz");
    window.resize(window.minimumSize());
    written &= grab(window, folder + "/window-minimum-filtered-" + name + ".png");
    state.rightPane().setFilterText("");
    window.resize(1280, 800);

    const struct {
        const char* name;
        std::function<void()> open;
    } sheets[] = {
        {"bookmark-editor", [&] { window.openBookmarkEditor(std::nullopt); }},
        {"folder-sync", [&] { window.setShowingSyncSheet(true); }},
        {"chest", [&] { window.setShowingChestSheet(true); }},
        {"more-tools", [&] { state.setShowMoreTools(true); }},
        {"privacy", [&] { window.setShowingPrivacyPolicy(true); }},
        {"presigned-link",
         [&] {
             window.setPresignTarget(PresignRequest{state.leftPane().displayItemAt(1), PaneSide::left});
         }},
    };
    for (const auto& sheet : sheets) {
        sheet.open();
        auto* dialog = window.presentedSheet();
        if (dialog == nullptr) {
            std::fprintf(stderr, "the %s sheet did not open\n", sheet.name);
            return 1;
        }
        QTest::qWait(300);
        written &= grab(*dialog, folder + "/sheet-" + sheet.name + "-" + name + ".png");
        dialog->reject();
        if (!QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 2000)) {
            std::fprintf(stderr, "the %s sheet did not close\n", sheet.name);
            return 1;
        }
    }
    return written ? 0 : 1;
}
