// The file table over a folder of 100,000 items, against what Qt itself
// costs for the same work, measured in the same run:
// - showing a new listing: the GUI thread's whole share (the pane takes the
//   listing prepared on the worker, the model resets, the selection is found
//   again, the visible rows are painted) against a plain QTableView over a
//   minimal model of the same names (reset and paint); ratio_to_plain_table
//   should stay at or below 2;
// - a filter keystroke through to the repainted table against the pane's
//   rebuild alone; ratio_to_rebuild should stay at or below 3;
// - the bytes per item the table adds on top of the pane's own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <memory>
#include <thread>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QTableView>
#include <QThreadPool>

#include "bench_listing.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "workspace/pane_state.hpp"

namespace {

using quillmark::FileTableView;
using quillmark::PaneSide;
using quillmark::PaneState;
using quillmark::PreparedListing;
using quillmark::StorageItem;
using quillmark::bench::itemCount;
using quillmark::bench::makeItems;
using quillmark::bench::secondsOf;

constexpr int viewWidth = 560;
constexpr int viewHeight = 420;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "file_table_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: it outlives every benchmark and the statics behind them.
        new QApplication(argc, argv);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The least a table model can be: one column of names.
class PlainNameModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_names.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_names[static_cast<std::size_t>(index.row())]) : QVariant();
    }
    void setNames(std::vector<QString> names)
    {
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }

private:
    std::vector<QString> m_names;
};

std::vector<QString> namesOf(const std::vector<StorageItem>& items)
{
    std::vector<QString> names;
    names.reserve(items.size());
    for (const auto& item : items) {
        names.push_back(QString::fromStdString(item.name()));
    }
    return names;
}

void show(QWidget& view)
{
    view.resize(viewWidth, viewHeight);
    view.show();
    QApplication::processEvents();
}

std::size_t allocatedBytes()
{
    return mallinfo2().uordblks;
}

// Two listings of the same shape, shown in turn, so that every round is a new listing.
struct Listings {
    std::vector<StorageItem> first = makeItems(0);
    std::vector<StorageItem> second = makeItems(1);
    const std::vector<StorageItem>& at(std::size_t round) const { return round % 2 == 0 ? first : second; }
};

void BM_ShowLargeFolder(benchmark::State& state)
{
    ensureApplication();
    const Listings listings;

    double baseline = 0;
    {
        const std::vector<QString> names[] = {namesOf(listings.first), namesOf(listings.second)};
        PlainNameModel model;
        QTableView plain;
        plain.setModel(&model);
        show(plain);
        std::vector<double> rounds;
        for (std::size_t round = 0; round < 12; ++round) {
            auto copy = names[round % 2];
            rounds.push_back(secondsOf([&] {
                model.setNames(std::move(copy));
                plain.viewport()->repaint();
            }));
        }
        baseline = median(rounds);
    }

    PaneState pane(PaneSide::left, std::nullopt);
    FileTableView table(pane, PaneSide::left);
    show(table);
    QThreadPool freeing;
    std::size_t round = 0;
    std::vector<double> rounds;
    for (auto _ : state) {
        // The worker's share, not timed: the listing arrives prepared.
        const auto& items = listings.at(round++);
        // Prepared on a worker, as a listing is, so its memory is the worker's.
        PreparedListing prepared;
        std::thread worker([&] { prepared = PreparedListing::prepare(items, pane.filterText(), pane.sortOrder()); });
        worker.join();
        // A selected row near the end is looked for again after the reset.
        pane.setSelectedItemID(items[items.size() - 7].id());
        const auto seconds = secondsOf([&] {
            // As the workspace does: the listing left behind is freed on a worker.
            auto replaced = std::make_shared<PreparedListing>(pane.setListing(std::move(prepared)));
            freeing.start([replaced = std::move(replaced)] {});
            table.viewport()->repaint();
        });
        state.SetIterationTime(seconds);
        rounds.push_back(seconds);
        benchmark::DoNotOptimize(table.fileModel()->rowCount());
    }
    state.counters["plain_table_ms"] = baseline * 1e3;
    state.counters["file_table_ms"] = median(rounds) * 1e3;
    state.counters["ratio_to_plain_table"] = median(rounds) / baseline;
}
BENCHMARK(BM_ShowLargeFolder)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_FilterKeystrokeRepainted(benchmark::State& state)
{
    ensureApplication();
    const auto items = makeItems();
    const std::string keystrokes[] = {"o", "or", "o"};

    double baseline = 0;
    {
        PaneState alone(PaneSide::left, std::nullopt);
        alone.setItems(items);
        std::vector<double> rounds;
        for (std::size_t round = 0; round < 12; ++round) {
            rounds.push_back(secondsOf([&] { alone.setFilterText(keystrokes[round % 3]); }));
        }
        baseline = median(rounds);
    }

    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems(items);
    pane.setSelectedItemID(items[items.size() / 2].id());
    FileTableView table(pane, PaneSide::left);
    show(table);
    std::size_t next = 0;
    std::vector<double> rounds;
    for (auto _ : state) {
        const auto seconds = secondsOf([&] {
            pane.setFilterText(keystrokes[next++ % 3]);
            table.viewport()->repaint();
        });
        state.SetIterationTime(seconds);
        rounds.push_back(seconds);
    }
    state.counters["rebuild_ms"] = baseline * 1e3;
    state.counters["repainted_ms"] = median(rounds) * 1e3;
    state.counters["ratio_to_rebuild"] = median(rounds) / baseline;
}
BENCHMARK(BM_FilterKeystrokeRepainted)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

void BM_TableMemoryPerItem(benchmark::State& state)
{
    ensureApplication();
    const auto items = makeItems();
    // What a table over a pane costs with no rows, and with the large folder.
    const auto tableBytes = [&](bool filled) {
        PaneState pane(PaneSide::left, std::nullopt);
        if (filled) {
            pane.setItems(items);
        }
        const auto before = allocatedBytes();
        auto table = std::make_unique<FileTableView>(pane, PaneSide::left);
        show(*table);
        table->viewport()->repaint();
        const auto after = allocatedBytes();
        return static_cast<double>(after) - static_cast<double>(before);
    };
    for (auto _ : state) {
        tableBytes(false); // fonts, styles and icons load once
        const double empty = tableBytes(false);
        const double full = tableBytes(true);
        state.counters["table_bytes_per_item"] = (full - empty) / itemCount;
    }
}
BENCHMARK(BM_TableMemoryPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
