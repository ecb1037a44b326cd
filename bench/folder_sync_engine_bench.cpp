// Comparing two 100,000-file listings (half the files identical, a quarter
// changed, a quarter only on one side), against building one hash map of the
// same 100,000 keys in the same run. The ratio counter is the figure that
// matters: a comparison should cost at most about five such maps, because
// each listing's keys are sorted once in a compact buffer and the two
// listings then meet in one merge.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "workspace/folder_sync_engine.hpp"

namespace {

using quillmark::Date;
using quillmark::FolderSyncEngine;
using quillmark::StorageItem;

constexpr std::size_t fileCount = 100'000;

StorageItem fileItem(const std::string& folder, const std::string& name, std::int64_t size, const std::string& etag)
{
    return StorageItem(std::nullopt, name, folder + name, false, false, size,
                       Date::fromTimeIntervalSince1970(1.7e9 + size % 100'000), "\"" + etag + "\"",
                       std::string("application/octet-stream"));
}

struct Listings {
    std::vector<StorageItem> source;
    std::vector<StorageItem> target;
    std::vector<std::string> sourceKeys;
};

// Names in random order, as a store may list them; the same name on both
// sides for the shared three quarters.
Listings makeListings()
{
    std::mt19937 random(7);
    std::vector<std::size_t> order(fileCount + fileCount / 4);
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);

    Listings listings;
    listings.source.reserve(fileCount);
    listings.target.reserve(fileCount);
    for (const auto n : order) {
        char name[48];
        std::snprintf(name, sizeof name, "photo-%07zu-%04u.jpg", n, static_cast<unsigned>(random() % 10'000));
        const auto size = static_cast<std::int64_t>(random() % 5'000'000);
        const std::string etag = std::to_string(random()) + std::to_string(n);
        const auto kind = n % 5; // 0-1 identical, 2 changed, 3 source only, 4 target only
        if (kind != 4) {
            listings.source.push_back(fileItem("/bucket/camera/", name, size, etag));
            listings.sourceKeys.emplace_back(name);
        }
        if (kind != 3) {
            listings.target.push_back(fileItem("/backup/camera/", name, kind == 2 ? size + 1 : size, etag));
        }
    }
    return listings;
}

double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: one hash map of the source listing's 100,000 keys. Only the
// building is timed, as only the comparison's building is.
double hashMapSeconds(const std::vector<std::string>& keys)
{
    std::unordered_map<std::string, std::size_t> map;
    const auto seconds = secondsOf([&] {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            map.insert_or_assign(keys[i], i);
        }
    });
    benchmark::DoNotOptimize(map.size());
    return seconds;
}

// Both are measured in every iteration, one right after the other, each
// from a trimmed heap: the allocator's leftovers from the previous round
// would otherwise weigh on either side by more than the work itself.
void BM_ComputeDiff(benchmark::State& state)
{
    const auto listings = makeListings();
    const bool mirror = state.range(0) != 0;
    double baselineTotal = 0;
    double total = 0;
    FolderSyncEngine::DiffSummary summary;
    for (auto _ : state) {
        // The workspace moves its listings in; the copies are not the comparison's work.
        auto source = listings.source;
        auto target = listings.target;
        summary = {};
        malloc_trim(0);
        baselineTotal += hashMapSeconds(listings.sourceKeys);
        malloc_trim(0);
        const auto seconds = secondsOf([&] {
            summary = FolderSyncEngine::computeDiff(std::move(source), "/bucket/camera", std::move(target),
                                                    "/backup/camera/", mirror);
        });
        state.SetIterationTime(seconds);
        total += seconds;
        benchmark::DoNotOptimize(summary.entries.data());
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["source_files"] = static_cast<double>(listings.source.size());
    state.counters["target_files"] = static_cast<double>(listings.target.size());
    state.counters["entries"] = static_cast<double>(summary.entries.size());
    state.counters["baseline_map_ms"] = baselineTotal / iterations * 1e3;
    state.counters["ratio_to_map"] = total / baselineTotal;
}
BENCHMARK(BM_ComputeDiff)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("mirror")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
