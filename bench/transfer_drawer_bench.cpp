// The transfer drawer's work for one change of one transfer row (the model's
// notice and the repaint it causes) with 1,000 rows in the drawer, against
// the same change with a single row, measured in the same run. The ratio
// counter is the figure that matters: it should stay at most about 2, so the
// cost of a progress update does not grow with the length of the list.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>

#include "support/qt/temporary_settings.hpp"
#include "window/desktop_file_dialogs.hpp"
#include "window/desktop_link_opener.hpp"
#include "window/message_box_alert_presenter.hpp"
#include "window/transfer_queue_view.hpp"
#include "workspace/anonymous_telemetry.hpp"
#include "workspace/app_state.hpp"
#include "workspace/update_checker.hpp"

namespace {

using namespace quillmark;

constexpr int changeCount = 10'000;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "transfer_drawer_bench";
    static char* argv[] = {name, nullptr};
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Never destroyed: tearing it down at exit, after the statics it relies
    // on are gone, crashes the program.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Counts the paints of the rows, to prove each change was drawn.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A workspace with rows transfers in its list (local uploads of files that
// are not there, so each fails at once and stays) and its drawer on screen.
struct Drawer {
    test::TemporarySettings defaults;
    KeychainService keychain{"com.quillmark.bench.unused"};
    AppState state{keychain, defaults.settings()};
    MessageBoxAlertPresenter alerts;
    DesktopLinkOpener links;
    AnonymousTelemetry telemetry{defaults.settings()};
    UpdateChecker updateChecker{defaults.settings(), alerts, links};
    DesktopFileDialogs fileDialogs;
    WorkspaceEnvironment environment{state, telemetry, updateChecker, fileDialogs, links};
    std::unique_ptr<TransferQueueView> view;
    PaintCounter counter;

    explicit Drawer(int rows)
    {
        for (int row = 0; row < rows; ++row) {
            state.uploadLocalFile("/nonexistent/quillmark-bench/archive-" + std::to_string(row) + ".tar.gz",
                                  PaneSide::left);
        }
        while (std::any_of(state.transfers().begin(), state.transfers().end(), [](const TransferItem& row) {
            return row.status == TransferStatus::queued || row.status == TransferStatus::running;
        })) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        view = std::make_unique<TransferQueueView>(environment);
        view->resize(900, 170);
        view->show();
        view->findChild<QListView*>(QStringLiteral("transferList"))->viewport()->installEventFilter(&counter);
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents();
        }
    }
};

// What the workspace tells the drawer for one progress update of a row.
void progressNotice(Drawer& drawer)
{
    emit drawer.state.transferUpdated(0);
    emit drawer.state.transfersChanged();
}

// The same through the workspace's own entry: a cancel finds the top row by
// id and sends the same notices. Only a queued or running row can be
// cancelled, so before each change, untimed, the last cancelled row is
// cleared and a new one put on top, queued (a stopped workspace starts none),
// which keeps the list at its length.
void queueTopRow(Drawer& drawer)
{
    drawer.state.stopAllWork();
    drawer.state.clearCompletedTransfers();
    drawer.state.uploadLocalFile("/nonexistent/quillmark-bench/queued.tar.gz", PaneSide::left);
}

void cancelNotice(Drawer& drawer)
{
    drawer.state.cancelTransfer(drawer.state.transfers().front().id);
}

// Turns of the event loop until the drawer has repainted since painted, or
// ten of them.
void awaitRepaint(Drawer& drawer, int painted)
{
    for (int turn = 0; turn < 10 && drawer.counter.paints == painted; ++turn) {
        QCoreApplication::processEvents();
    }
}

// Seconds per change, each change followed by the repaint it asks for; the
// preparation of a change (when there is one) and its repaint are not timed.
double secondsPerChange(Drawer& drawer, void (*prepare)(Drawer&), void (*notice)(Drawer&), int count, int& paints)
{
    paints = 0;
    std::chrono::steady_clock::duration timed{};
    for (int change = 0; change < count; ++change) {
        if (prepare != nullptr) {
            prepare(drawer);
            awaitRepaint(drawer, drawer.counter.paints);
        }
        const int before = drawer.counter.paints;
        const auto start = std::chrono::steady_clock::now();
        notice(drawer);
        // The repaint comes from a posted update request, sometimes one turn
        // of the event loop later: wait for it, so every change is drawn.
        awaitRepaint(drawer, before);
        timed += std::chrono::steady_clock::now() - start;
        paints += drawer.counter.paints - before;
    }
    return std::chrono::duration<double>(timed).count() / count;
}

void runDrawerBenchmark(benchmark::State& state, void (*prepare)(Drawer&), void (*notice)(Drawer&))
{
    application();
    const int rows = static_cast<int>(state.range(0));
    Drawer single(1);
    Drawer many(rows);
    int paints = 0;
    // Warm both up (icons rendered, fonts loaded) before measuring.
    secondsPerChange(single, prepare, notice, 200, paints);
    secondsPerChange(many, prepare, notice, 200, paints);
    const double baseline = secondsPerChange(single, prepare, notice, changeCount, paints);
    if (paints < changeCount) {
        state.SkipWithError("a change of the single row was not repainted");
        return;
    }
    double perChange = 0;
    for (auto _ : state) {
        perChange = secondsPerChange(many, prepare, notice, changeCount, paints);
        state.SetIterationTime(perChange * changeCount);
    }
    if (paints < changeCount) {
        state.SkipWithError("a change of the top row was not repainted");
        return;
    }
    state.counters["rows"] = rows;
    state.counters["per_change_us"] = perChange * 1e6;
    state.counters["single_row_per_change_us"] = baseline * 1e6;
    state.counters["ratio_to_single_row"] = perChange / baseline;
}

void BM_DrawerProgressChange(benchmark::State& state)
{
    runDrawerBenchmark(state, nullptr, &progressNotice);
}
BENCHMARK(BM_DrawerProgressChange)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DrawerChangeThroughWorkspace(benchmark::State& state)
{
    runDrawerBenchmark(state, &queueTopRow, &cancelNotice);
}
BENCHMARK(BM_DrawerChangeThroughWorkspace)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
