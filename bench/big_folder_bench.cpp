// A local folder of 100,000 entries, each figure against its reference in the
// same run:
// - LocalFileProvider::listDirectory of the folder against reading it with
//   readdir and one fstatat per entry and nothing else;
//   ratio_to_readdir_fstatat should stay at or below 1.5;
// - the memory a pane holds for that listing: the growth of the resident set
//   when the listing is prepared and shown in a pane, per item;
//   rss_bytes_per_item should stay at or below 300.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_listing.hpp"
#include "storage/local_file_provider.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/prepared_listing.hpp"

namespace {

using quillmark::LocalFileProvider;
using quillmark::PaneSide;
using quillmark::PaneState;
using quillmark::PreparedListing;
using quillmark::SortComparator;
using quillmark::StorageItem;
using quillmark::bench::itemCount;
using quillmark::bench::largeLocalFolder;
using quillmark::bench::secondsOf;

// The floor any listing of the folder pays: every entry read and stat'ed once.
std::size_t readdirAndFstatat(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* directory = ::fdopendir(fd);
    std::size_t stated = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat status {};
        stated += ::fstatat(fd, entry->d_name, &status, 0) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(status.st_size);
    }
    ::closedir(directory);
    return stated;
}

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Listed and prepared on a worker, as a pane load is, then swapped into the pane.
void loadInto(PaneState& pane, const LocalFileProvider& provider, const std::string& path)
{
    PreparedListing prepared;
    std::thread worker([&] {
        prepared = PreparedListing::prepare(provider.listDirectory(path, {}), pane.filterText(), pane.sortOrder());
    });
    worker.join();
    pane.setListing(std::move(prepared));
}

void BM_PaneMemoryPerItem(benchmark::State& state)
{
    const auto folder = largeLocalFolder();
    const LocalFileProvider provider(folder.parent_path());
    const auto path = "/" + folder.filename().string() + "/";
    std::size_t shown = 0;
    for (auto _ : state) {
        PaneState pane(PaneSide::left, std::nullopt);
        // A small listing first, so that collation and formatting data are loaded before the baseline.
        const auto small = std::filesystem::temp_directory_path() / "quillmark-bench-small-folder";
        std::filesystem::create_directories(small / "a");
        loadInto(pane, LocalFileProvider(small), "/");
        malloc_trim(0);
        const auto before = residentBytes();
        loadInto(pane, provider, path);
        const auto grown = residentBytes();
        // What stays once the listing's passing work has been handed back.
        malloc_trim(0);
        const auto held = residentBytes();
        shown = pane.displayItemCount();
        state.counters["rss_bytes_per_item"] = (static_cast<double>(held) - static_cast<double>(before)) / shown;
        state.counters["rss_growth_untrimmed_per_item"] =
            (static_cast<double>(grown) - static_cast<double>(before)) / shown;
        state.counters["sizeof_StorageItem"] = sizeof(StorageItem);
    }
    state.counters["items"] = static_cast<double>(shown);
    if (shown != itemCount) {
        state.SkipWithError("the pane does not show every entry of the folder");
    }
}
BENCHMARK(BM_PaneMemoryPerItem)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LocalListDirectory(benchmark::State& state)
{
    const auto folder = largeLocalFolder();
    const LocalFileProvider provider(folder.parent_path());
    const auto path = "/" + folder.filename().string() + "/";
    // Warm the folder into the page cache and the collator into memory.
    readdirAndFstatat(folder);
    provider.listDirectory(path, {});

    double reference = 1e9;
    double listing = 1e9;
    std::size_t listed = 0;
    std::size_t stated = 0;
    for (auto _ : state) {
        // Taken in turns, so that both see the same machine; the best of each counts.
        reference = std::min(reference, secondsOf([&] { stated = readdirAndFstatat(folder); }));
        std::vector<StorageItem> items;
        // Freeing the items is the caller's business, outside the time.
        const auto seconds = secondsOf([&] { items = provider.listDirectory(path, {}); });
        listed = items.size();
        listing = std::min(listing, seconds);
        state.SetIterationTime(seconds);
    }
    if (listed != stated || listed != itemCount) {
        state.SkipWithError("the listing does not hold every entry of the folder");
    }
    state.counters["readdir_fstatat_ms"] = reference * 1e3;
    state.counters["list_directory_ms"] = listing * 1e3;
    state.counters["ratio_to_readdir_fstatat"] = listing / reference;
}
BENCHMARK(BM_LocalListDirectory)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
