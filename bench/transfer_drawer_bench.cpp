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
    static QApplication app(argc, argv);
    return app;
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
        while (std::any_of(state.transfers().begin(), state.transfers().end(),
                           [](const TransferItem& row) { return row.status == TransferStatus::running; })) {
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

// The same through the workspace's own entry: cancelling the top row finds it
// by id and sends the same notices.
void cancelNotice(Drawer& drawer)
{
    drawer.state.cancelTransfer(drawer.state.transfers().front().id);
}

// Seconds per change, each change followed by the repaint it asks for.
double secondsPerChange(Drawer& drawer, void (*notice)(Drawer&), int count, int& paints)
{
    const int before = drawer.counter.paints;
    const auto start = std::chrono::steady_clock::now();
    for (int change = 0; change < count; ++change) {
        notice(drawer);
        // The repaint comes from a posted update request, sometimes one turn
        // of the event loop later: wait for it, so every change is drawn.
        const int painted = drawer.counter.paints;
        for (int turn = 0; turn < 10 && drawer.counter.paints == painted; ++turn) {
            QCoreApplication::processEvents();
        }
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    paints = drawer.counter.paints - before;
    return seconds / count;
}

void runDrawerBenchmark(benchmark::State& state, void (*notice)(Drawer&))
{
    application();
    const int rows = static_cast<int>(state.range(0));
    Drawer single(1);
    Drawer many(rows);
    int paints = 0;
    // Warm both up (icons rendered, fonts loaded) before measuring.
    secondsPerChange(single, notice, 200, paints);
    secondsPerChange(many, notice, 200, paints);
    const double baseline = secondsPerChange(single, notice, changeCount, paints);
    if (paints < changeCount) {
        state.SkipWithError("a change of the single row was not repainted");
        return;
    }
    double perChange = 0;
    for (auto _ : state) {
        perChange = secondsPerChange(many, notice, changeCount, paints);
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
    runDrawerBenchmark(state, &progressNotice);
}
BENCHMARK(BM_DrawerProgressChange)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DrawerChangeThroughWorkspace(benchmark::State& state)
{
    runDrawerBenchmark(state, &cancelNotice);
}
BENCHMARK(BM_DrawerChangeThroughWorkspace)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
