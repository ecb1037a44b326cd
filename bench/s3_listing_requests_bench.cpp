// How many requests a listing of N objects costs against the real S3 server
// of tests/services (run by scripts/bench inside with-services.sh): exactly
// ceil(N / 1000) listing pages and no request per object. The counters that
// matter are requests_per_page_needed (1 is the target) and
// per_object_requests (0 is the target).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "network/http_transport.hpp"
#include "network/s3_client.hpp"
#include "storage/uuid.hpp"

namespace {

using quillmark::ConnectionBookmark;
using quillmark::HttpRequest;
using quillmark::HttpTransport;
using quillmark::S3Client;

// A variable that is set but empty counts as unset and gives the fallback, so one check for an
// empty endpoint covers both cases.
std::string environmentOr(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

ConnectionBookmark serverBookmark()
{
    ConnectionBookmark bookmark;
    bookmark.storageProtocol = quillmark::StorageProtocol::minIO;
    bookmark.endpoint = environmentOr("QM_S3_ENDPOINT", "");
    bookmark.bucket = environmentOr("QM_S3_BUCKET", "test-bucket");
    bookmark.accessKeyOrUsername = environmentOr("QM_S3_ACCESS_KEY", "S3RVER");
    bookmark.usePathStyle = true;
    return bookmark;
}

// Fills a fresh folder with count small objects; false if any upload failed.
bool fillFolder(const S3Client& client, const std::string& folder, int count)
{
    // Shared by the uploaders: next hands out object numbers and failed tells every thread to
    // stop.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> uploaders;
    for (int t = 0; t < 16; ++t) {
        uploaders.emplace_back([&] {
            // next++ gives each number to exactly one thread. With count 10000 and no failure,
            // each of the 16 threads stops on drawing its first number of 10000 or more, so next
            // ends at 10016.
            for (int i = next++; i < count && !failed; i = next++) {
                const auto name = "object-" + std::to_string(i) + ".bin";
                // An exception that left the thread's function would end the whole program, so it
                // becomes a flag here.
                try {
                    client.upload(quillmark::ByteBuffer(name.begin(), name.end()), folder + name, std::nullopt, {});
                } catch (const std::exception&) {
                    failed = true;
                }
            }
        });
    }
    // The threads hold references to this function's locals, so all must be joined before it
    // returns, after a failure too.
    for (auto& uploader : uploaders) {
        uploader.join();
    }
    return !failed;
}

void BM_ListingRequests(benchmark::State& state)
{
    const int objectCount = static_cast<int>(state.range(0));
    if (environmentOr("QM_S3_ENDPOINT", "").empty()) {
        state.SkipWithError("QM_S3_ENDPOINT is not set: run under tests/services/with-services.sh");
        return;
    }
    const auto secret = environmentOr("QM_S3_SECRET_KEY", "S3RVER");
    // A new folder name for each run keeps objects of earlier runs out of the listing, which must
    // match objectCount exactly.
    const auto folder = "/bench-" + quillmark::Uuid::generate().uuidString() + "/";
    // The uploads go through a client of their own, without the counting transport, so they do not
    // show up in the counters.
    if (!fillFolder(S3Client(serverBookmark(), secret), folder, objectCount)) {
        state.SkipWithError("could not upload the objects to list");
        return;
    }

    std::atomic<int> listingRequests{0};
    std::atomic<int> otherRequests{0};
    // Sorts each request by its URL before passing it on unchanged: list-type=2 marks a listing
    // page, anything else counts as another request.
    const S3Client counted(serverBookmark(), secret, [&](const HttpRequest& request, std::stop_token stop) {
        ++(request.url.find("list-type=2") != std::string::npos ? listingRequests : otherRequests);
        return HttpTransport::perform(request, std::move(stop));
    });
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = counted.listDirectory(folder, {}).size();
    }
    // Rounds up in whole numbers: 10000 objects give 10999 / 1000 = 10 pages, 10001 would give 11.
    const auto pagesNeeded = (objectCount + 999) / 1000;
    // The counter runs over all iterations: 30 requests in 3 iterations are 10 per listing.
    const auto requestsPerListing = static_cast<double>(listingRequests) / static_cast<double>(state.iterations());
    if (listed != static_cast<std::size_t>(objectCount)) {
        state.SkipWithError("the listing did not return every object");
    }
    state.counters["objects"] = static_cast<double>(listed);
    state.counters["requests"] = requestsPerListing;
    state.counters["pages_needed"] = pagesNeeded;
    state.counters["requests_per_page_needed"] = requestsPerListing / pagesNeeded;
    state.counters["per_object_requests"] =
        static_cast<double>(otherRequests) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(listed) * state.iterations());
}
// With a fixed iteration count the library need not call the function again to find one, which
// would upload all objects anew.
BENCHMARK(BM_ListingRequests)->ArgName("objects")->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
