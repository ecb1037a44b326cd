// A folder of 1,000,000 objects listed through the S3 client and shown in a
// pane: the peak resident set of the whole process, listing and pane
// together. The store is a small stub in a child process (so its memory is
// not counted) answering ListObjectsV2 in 50 pages of 20,000 objects, every
// object modified in a minute of its own. peak_rss_mb should stay at or
// below 400.
//
// Run alone: the peak is the process's own high-water mark.

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <QApplication>
#include <QScrollBar>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "network/s3_client.hpp"
#include "window/file_table_model.hpp"
#include "window/file_table_view.hpp"
#include "workspace/pane_state.hpp"
#include "workspace/prepared_listing.hpp"

namespace {

using quillmark::ConnectionBookmark;
using quillmark::PaneSide;
using quillmark::PaneState;
using quillmark::PreparedListing;
using quillmark::S3Client;

constexpr int pageCount = 50;
constexpr int objectsPerPage = 20'000;
constexpr int objectCount = pageCount * objectsPerPage;
const std::string prefix = "million/";

// Holds for 0 to 99 only; a larger value would give a first character that is not a digit.
std::string twoDigits(long value)
{
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// "2024-03-05T10:20:00.000Z" for minutes since 2020-01-01.
std::string isoMinute(long long minute)
{
    using namespace std::chrono;
    // One minute per object number: 0 is midnight of the first day, 1440 is midnight of the
    // second.
    const sys_seconds instant{seconds(1577836800 + minute * 60)};
    const auto day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{instant - day};
    return std::to_string(static_cast<int>(ymd.year())) + "-" + twoDigits(static_cast<unsigned>(ymd.month())) + "-" +
           twoDigits(static_cast<unsigned>(ymd.day())) + "T" + twoDigits(time.hours().count()) + ":" +
           twoDigits(time.minutes().count()) + ":00.000Z";
}

// Built from the index alone, so asking for the same page again gives the same bytes.
std::string page(int index)
{
    const bool last = index + 1 == pageCount;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                      "<Name>bench-bucket</Name><Prefix>" +
                      prefix + "</Prefix><KeyCount>" + std::to_string(objectsPerPage) +
                      "</KeyCount><MaxKeys>20000</MaxKeys><Delimiter>/</Delimiter><IsTruncated>" +
                      (last ? "false" : "true") + "</IsTruncated>";
    // Page 0 names page-1 and so on; page 49 carries no token and says it is not truncated, which
    // ends the listing.
    if (!last) {
        xml += "<NextContinuationToken>page-" + std::to_string(index + 1) + "</NextContinuationToken>";
    }
    const char* extensions[] = {".jpg", ".heic", ".mov", ".json", ".txt"};
    for (int i = 0; i < objectsPerPage; ++i) {
        // The object's number in the whole listing: index 2, i 5 gives 40005 and the key
        // IMG_1040005.jpg. Adding 1,000,000 keeps every number at seven digits, so the keys rise
        // in text order too.
        const long long n = static_cast<long long>(index) * objectsPerPage + i;
        xml += "<Contents><Key>" + prefix + "IMG_" + std::to_string(1'000'000 + n) + extensions[n % 5] + "</Key>";
        xml += "<LastModified>" + isoMinute(n) + "</LastModified>";
        // 26 equal digits and a number from 100000 to 999999 make 32 characters for every object.
        xml += "<ETag>&quot;" + std::string(26, "0123456789abcdef"[n % 16]) + std::to_string(100000 + n % 900000) +
               "&quot;</ETag>";
        // The product is taken before the remainder and reaches about 7.9 billion, which is why n
        // is a long long.
        xml += "<Size>" + std::to_string(1024 + n * 7919 % 100'000'000) +
               "</Size><StorageClass>STANDARD</StorageClass></Contents>";
    }
    return xml + "</ListBucketResult>";
}

// Answers every request on one connection after another with the page its
// continuation token names; runs until killed.
[[noreturn]] void serveStub(int listener)
{
    // One connection is served until it closes; others wait in the listen queue meanwhile.
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) {
            continue;
        }
        // Outlives a single request, since a read may bring part of a head or the start of the
        // next one.
        std::string buffer;
        char chunk[8192];
        for (;;) {
            const auto end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                const auto got = ::read(connection, chunk, sizeof chunk);
                if (got <= 0) {
                    break;
                }
                buffer.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            // A request is taken to end at its blank line: bytes after it are kept as the next
            // request, so a request with a body would be misread.
            const auto head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            int index = 0;
            // The searched text is 24 characters long, so the number starts right after it, and
            // stoi stops at the first character that is no digit. A request without a token gets
            // page 0.
            if (const auto token = head.find("continuation-token=page-"); token != std::string::npos) {
                index = std::stoi(head.substr(token + 24));
            }
            const auto body = page(index);
            const auto response =
                "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body;
            // A page runs to megabytes and write may take only part of it, so the rest is sent
            // from where it stopped.
            for (std::size_t sent = 0; sent < response.size();) {
                const auto wrote = ::write(connection, response.data() + sent, response.size() - sent);
                if (wrote <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(wrote);
            }
        }
        ::close(connection);
    }
}

// The stub in a child process; its port.
int startStub(pid_t& child)
{
    // The address leaves the port at 0, so the system picks a free one, which getsockname reads
    // back below.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) {
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket already listens before the fork, so a client that connects before the child
    // reaches accept is queued, not refused.
    child = ::fork();
    // The child never comes back from serveStub, so only the parent returns a port.
    if (child == 0) {
        serveStub(listener);
    }
    ::close(listener);
    return ntohs(address.sin_port);
}

// The field is given with its colon. stod skips the blanks before the number and stops at the
// unit: 204800 kB gives 200. A field that is not found gives 0.
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
        }
    }
    return 0;
}

void BM_MillionObjectFolderInAPane(benchmark::State& state)
{
    pid_t stub = -1;
    // Forked before Qt is set up, so the child carries no copy of the application.
    const int port = startStub(stub);
    if (port < 0) {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    // QApplication keeps referring to argc and argv for as long as it lives, so they are static.
    static int argc = 1;
    static char name[] = "s3_million_objects_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: it outlives the benchmark and the statics behind it.
    new QApplication(argc, argv);

    ConnectionBookmark bookmark;
    bookmark.storageProtocol = quillmark::StorageProtocol::minIO;
    bookmark.endpoint = "http://127.0.0.1:" + std::to_string(port);
    bookmark.bucket = "bench-bucket";
    bookmark.accessKeyOrUsername = "bench";
    bookmark.usePathStyle = true;

    std::size_t shown = 0;
    for (auto _ : state) {
        PaneState pane(PaneSide::left, std::nullopt);
        quillmark::FileTableView table(pane, PaneSide::left);
        table.resize(900, 700);
        table.show();
        // Lets the empty table appear first, so that its cost is part of the idle figure.
        QApplication::processEvents();
        const double idle = statusMegabytes("VmRSS:");
        PreparedListing prepared;
        double listingPeak = 0;
        // Listed and prepared on a worker, as a pane load is.
        std::thread worker([&] {
            // The client is a temporary, gone once the listing is returned, so it does not add to
            // the memory of the preparation.
            auto items = S3Client(bookmark, "bench-secret").listDirectory("/" + prefix, {});
            // Read before the preparation, so this peak covers the listing but not the sorting and
            // filtering after it.
            listingPeak = statusMegabytes("VmHWM:");
            prepared = PreparedListing::prepare(std::move(items), pane.filterText(), pane.sortOrder());
        });
        // The main thread waits here, so the worker can read the pane's filter and order, and
        // write the locals, without a lock.
        worker.join();
        pane.setListing(std::move(prepared));
        // repaint draws at once, where an update would wait for the event loop and could be merged
        // with later ones.
        table.viewport()->repaint();
        // Scrolled through, so that rows from the whole listing are drawn.
        for (int step = 1; step <= 10; ++step) {
            // Multiplied before dividing, as step / 10 alone would be 0 until the last step: a
            // maximum of 1000 gives 100, 200 and so on up to 1000.
            table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum() * step / 10);
            table.viewport()->repaint();
        }
        QApplication::processEvents();
        shown = pane.displayItemCount();
        state.counters["idle_rss_mb"] = idle;
        state.counters["listing_peak_rss_mb"] = listingPeak;
        // The high-water mark never falls by itself, so read here it covers the listing, the
        // preparation and the drawing together.
        state.counters["peak_rss_mb"] = statusMegabytes("VmHWM:");
        state.counters["shown_rss_mb"] = statusMegabytes("VmRSS:");
    }
    ::kill(stub, SIGKILL);
    ::waitpid(stub, nullptr, 0);
    state.counters["objects"] = static_cast<double>(shown);
    if (shown != objectCount) {
        state.SkipWithError("the pane does not show every object");
    }
}
// A single pass, because a second would start with the first one's peak, and a second call would
// create another QApplication.
BENCHMARK(BM_MillionObjectFolderInAPane)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
