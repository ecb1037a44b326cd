#pragma once

namespace quillmark {

class AppState;
class AnonymousTelemetry;
class UpdateChecker;
class FileDialogs;
class LinkOpener;

// What every view of the window and the sheets reads: the one workspace of
// the process and the desktop services it talks through. The application
// owns all of it; views hold the environment by reference.
struct WorkspaceEnvironment {
    AppState& appState;
    AnonymousTelemetry& telemetry;
    UpdateChecker& updateChecker;
    FileDialogs& fileDialogs;
    LinkOpener& linkOpener;
};

} // namespace quillmark
