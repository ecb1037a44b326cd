// Rebuilding a pane's display rows over a large listing, against a plain
// byte-wise sort of the same names measured in the same run. The ratio
// counters are the figures that matter: a filter keystroke should cost at
// most about three plain sorts, because names are collated once per listing
// and not on every comparison.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <vector>

#include "bench_listing.hpp"
#include "workspace/pane_state.hpp"

namespace {

using quillmark::PaneSide;
using quillmark::PaneState;
using quillmark::SortComparator;
using quillmark::StorageItem;
using quillmark::bench::itemCount;
using quillmark::bench::makeItems;
using quillmark::bench::secondsOf;

double baselineSortSeconds(const std::vector<StorageItem>& items)
{
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items) {
        names.push_back(item.name());
    }
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto copy = names;
        best = std::min(best, secondsOf([&] { std::sort(copy.begin(), copy.end()); }));
    }
    return best;
}

// Bytes the allocator has handed out and not yet taken back.
std::size_t allocatedBytes()
{
    return mallinfo2().uordblks;
}

void BM_FilterKeystroke(benchmark::State& state)
{
    const auto items = makeItems();
    const double baseline = baselineSortSeconds(items);
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems(items);
    const std::string keystrokes[] = {"o", "or", "o"};
    std::size_t next = 0;
    double total = 0;
    for (auto _ : state) {
        const auto seconds = secondsOf([&] { pane.setFilterText(keystrokes[next++ % 3]); });
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(pane.displayItemCount());
    }
    state.counters["baseline_sort_ms"] = baseline * 1e3;
    state.counters["ratio_to_sort"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_FilterKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortChange(benchmark::State& state)
{
    const auto items = makeItems();
    const double baseline = baselineSortSeconds(items);
    PaneState pane(PaneSide::left, std::nullopt);
    pane.setItems(items);
    const std::vector<SortComparator> orders[] = {
        {{SortComparator::Key::name, SortComparator::Order::reverse}},
        {{SortComparator::Key::size, SortComparator::Order::forward}},
        {{SortComparator::Key::name, SortComparator::Order::forward}},
    };
    std::size_t next = 0;
    double total = 0;
    for (auto _ : state) {
        const auto seconds = secondsOf([&] { pane.setSortOrder(orders[next++ % 3]); });
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["baseline_sort_ms"] = baseline * 1e3;
    state.counters["ratio_to_sort"] = total / static_cast<double>(state.iterations()) / baseline;
}
BENCHMARK(BM_SortChange)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaneMemoryPerItem(benchmark::State& state)
{
    for (auto _ : state) {
        const auto before = allocatedBytes();
        auto pane = std::make_unique<PaneState>(PaneSide::left, std::nullopt);
        pane->setItems(makeItems());
        const auto after = allocatedBytes();
        // Everything the pane holds per item: the listing, its sort keys and the display rows.
        state.counters["pane_bytes_per_item"] = static_cast<double>(after - before) / itemCount;
    }
}
BENCHMARK(BM_PaneMemoryPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
