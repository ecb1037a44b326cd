// Grabs the window and each sheet as the desktop the program runs on draws
// them (platform theme, palette, style), into PNG files for a person to look
// at. scripts/screenshots runs it on a virtual display under a light and a
// dark desktop theme.
//
// Usage: grab_window_and_sheets OUTPUT_FOLDER NAME
#include <cstdio>
#include <functional>
#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QTest>

#include "storage/connection_bookmark.hpp"
#include "support/bookmark_builder.hpp"
#include "support/qt/quiet_launch.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/ui/scripted_file_dialogs.hpp"
#include "support/ui/view_parts.hpp"
#include "support/untouchable_keychain.hpp"
#include "window/dual_pane_workspace_view.hpp"
#include "window/file_pane_view.hpp"
#include "window/file_table_view.hpp"
#include "window/presign_request.hpp"
#include "window/quillmark_app.hpp"
#include "window/readable_placeholders.hpp"
#include "workspace/app_state.hpp"
#include "workspace/pane_state.hpp"

using namespace quillmark;

namespace {

// Gives layout and painting time to settle, first by handling pending events and then by running
// the event loop for 150 ms, before drawing the widget into a pixmap. The path is printed only
// once the file is saved. A failed save is reported and returned as false, so the caller can carry
// on with the other pictures.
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

// Returns 2 for wrong usage and 1 when the panes do not load, a sheet does not open or close, or a
// picture could not be saved. Returns 0 otherwise.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // QApplication removes the options it knows, such as -platform, from argc and argv, so the
    // arguments are counted only after it is built.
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

    // Locals are destroyed in reverse order, so the settings, keychain and dialogs declared here
    // outlive the app that is built on them.
    test::TemporarySettings defaults;
    test::quietLaunch(defaults.settings());
    test::UntouchableKeychain keychain;
    test::ScriptedFileDialogs dialogs;
    QuillmarkApp app(defaults.settings(), keychain, &dialogs);
    auto& window = app.window();
    auto& state = app.appState();
    window.resize(1280, 800);
    window.show();
    // Runs the event loop until both panes have their listings, for at most 5 seconds. The row
    // selected below and the item for the presigned link need a loaded left pane.
    if (!QTest::qWaitFor([&] { return !state.leftPane().isLoading() && !state.rightPane().isLoading(); }, 5000)) {
        std::fputs("the panes did not load\n", stderr);
        return 1;
    }
    test::namedChild<FileTableView>(*test::filePaneOf(window, PaneSide::left), "fileTable")->selectRow(1);

    bool written = grab(window, folder + "/window-" + name + ".png");
    // The same at the minimum size, with a filter that matches nothing.
    state.rightPane().setFilterText("zzz");
    window.resize(window.minimumSize());
    // Unlike &&, &= still calls grab after an earlier failure, so one unwritable picture does not
    // cost the others.
    written &= grab(window, folder + "/window-minimum-filtered-" + name + ".png");
    state.rightPane().setFilterText("");
    window.resize(1280, 800);

    // Each entry pairs the part of the file name that tells the sheets apart with the call that
    // opens the sheet. The calls run only when grabSheet reaches them.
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
    // Opens a sheet, lets the test set it up, grabs it and closes it again.
    const auto grabSheet = [&](const char* sheetName, const std::function<void()>& open,
                               const std::function<void(QDialog&)>& arrange = {}) {
        // The opening call has to return with the sheet already presented, because
        // presentedSheet() is asked straight afterwards without a wait.
        open();
        auto* dialog = window.presentedSheet();
        if (dialog == nullptr) {
            std::fprintf(stderr, "the %s sheet did not open\n", sheetName);
            return false;
        }
        // An empty function counts as false, so sheets without a set-up step skip this. It runs
        // before the wait so that the changed layout has settled when the picture is taken.
        if (arrange) {
            arrange(*dialog);
        }
        QTest::qWait(300);
        // A failed picture only clears the flag. The false returns are kept for a sheet that did
        // not open or close, which ends the run.
        written &= grab(*dialog, folder + "/sheet-" + sheetName + "-" + name + ".png");
        dialog->reject();
        // The next sheet may open only after this one is gone; otherwise presentedSheet() could
        // still return the old dialog and the wrong sheet would be grabbed.
        if (!QTest::qWaitFor([&] { return window.presentedSheet() == nullptr; }, 2000)) {
            std::fprintf(stderr, "the %s sheet did not close\n", sheetName);
            return false;
        }
        return true;
    };
    for (const auto& sheet : sheets) {
        if (!grabSheet(sheet.name, sheet.open)) {
            return 1;
        }
    }

    // The bookmark editor as each kind of connection lays it out, new and stored.
    const ConnectionBookmark sftp = test::BookmarkBuilder(StorageProtocol::sftp)
                                        .name("Build box")
                                        .endpoint("build.example.com")
                                        .user("deploy")
                                        .port(2222)
                                        .initialPath("/stored/");
    const ConnectionBookmark s3 = test::BookmarkBuilder(StorageProtocol::awsS3)
                                      .name("Archive")
                                      .endpoint("https://s3.eu-central-1.amazonaws.com")
                                      .region("eu-central-1")
                                      .bucket("stored-bucket")
                                      .initialPath("/stored/");
    // With nullopt the editor opens for a new bookmark, otherwise for the stored one.
    const struct {
        const char* name;
        std::optional<ConnectionBookmark> existing;
        StorageProtocol kind;
    } editors[] = {
        {"bookmark-editor-s3", s3, StorageProtocol::awsS3},
        {"bookmark-editor-webdav", std::nullopt, StorageProtocol::webDAV},
        {"bookmark-editor-sftp", sftp, StorageProtocol::sftp},
        {"bookmark-editor-local", std::nullopt, StorageProtocol::local},
        {"bookmark-editor-demo", std::nullopt, StorageProtocol::demoSandbox},
    };
    for (const auto& editor : editors) {
        const auto pick = [&](QDialog& dialog) {
            // Takes the first combo box found in the dialog and uses the enum's value as its
            // index, so the box must list the kinds in the enum's order.
            if (auto* kinds = dialog.findChild<QComboBox*>()) {
                kinds->setCurrentIndex(static_cast<int>(editor.kind.kind()));
            }
        };
        if (!grabSheet(
                editor.name, [&] { window.openBookmarkEditor(editor.existing); }, pick)) {
            return 1;
        }
    }
    return written ? 0 : 1;
}
