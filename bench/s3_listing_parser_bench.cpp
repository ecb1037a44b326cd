// Parsing one generated 1,000-object ListObjectsV2 page into listing items,
// against expat reading the same bytes with empty callbacks in the same run.
// The figure that matters is ratio_to_raw_expat (raw expat time over parser
// time): the parser should keep at least half of expat's own speed.
//
// Each iteration parses a page whose dates no earlier page had, so no date
// text is left over from before. Two shapes: a folder uploaded in one go
// (objects seconds apart, the usual case) and one whose every object was
// written in a minute of its own (the dearest case: one date text each).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <expat.h>

#include "network/s3_xml_parser.hpp"

namespace {

constexpr int objectCount = 1000;
constexpr int folderCount = 20;
const std::string prefix = "photos/2024/";

std::string twoDigits(long value)
{
    return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// "2024-03-05T10:20:30.000Z" for seconds since 1970.
std::string isoDate(long long unixSeconds)
{
    using namespace std::chrono;
    const sys_seconds instant{seconds(unixSeconds)};
    const auto day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{instant - day};
    return std::to_string(static_cast<int>(ymd.year())) + "-" + twoDigits(static_cast<unsigned>(ymd.month())) + "-" +
           twoDigits(static_cast<unsigned>(ymd.day())) + "T" + twoDigits(time.hours().count()) + ":" +
           twoDigits(time.minutes().count()) + ":" + twoDigits(time.seconds().count()) + ".000Z";
}

// Object i was last modified at firstModified + i * spacing seconds.
std::string generatedPage(long long firstModified, long long spacing)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                      "<Name>media-archive</Name><Prefix>" +
                      prefix +
                      "</Prefix><KeyCount>1020</KeyCount><MaxKeys>1000</MaxKeys><Delimiter>/</Delimiter>"
                      "<IsTruncated>true</IsTruncated>"
                      "<NextContinuationToken>1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=</NextContinuationToken>";
    const char* extensions[] = {".jpg", ".heic", ".mov", ".json", ".txt"};
    for (int i = 0; i < objectCount; ++i) {
        const auto n = std::to_string(100000 + i * 37);
        xml += "<Contents><Key>" + prefix + "IMG_" + n + extensions[i % 5] + "</Key>";
        xml += "<LastModified>" + isoDate(firstModified + i * spacing) + "</LastModified>";
        xml += "<ETag>&quot;" + std::string(24, "0123456789abcdef"[i % 16]) + n.substr(0, 6) + "ab&quot;</ETag>";
        xml += "<Size>" + std::to_string(1024 + i * 7919) + "</Size><StorageClass>STANDARD</StorageClass></Contents>";
    }
    for (int i = 0; i < folderCount; ++i) {
        xml += "<CommonPrefixes><Prefix>" + prefix + "album-" + std::to_string(i) + "/</Prefix></CommonPrefixes>";
    }
    xml += "</ListBucketResult>";
    return xml;
}

constexpr long long firstPageDate = 1704067200; // 2024-01-01
constexpr long long day = 86400;

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

void XMLCALL ignoreStart(void*, const XML_Char*, const XML_Char**)
{
}
void XMLCALL ignoreEnd(void*, const XML_Char*)
{
}
void XMLCALL ignoreText(void*, const XML_Char*, int)
{
}

// expat over the page with callbacks that do nothing: the floor any parser
// built on it pays.
bool rawExpat(const std::string& xml)
{
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(nullptr));
    XML_SetElementHandler(parser.get(), ignoreStart, ignoreEnd);
    XML_SetCharacterDataHandler(parser.get(), ignoreText);
    return XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
}

double secondsOf(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of many runs, so that a stray interruption does not count.
double rawExpatSeconds(const std::string& xml)
{
    double best = 1e9;
    for (int round = 0; round < 200; ++round) {
        best = std::min(best, secondsOf([&] { benchmark::DoNotOptimize(rawExpat(xml)); }));
    }
    return best;
}

void BM_RawExpat(benchmark::State& state)
{
    const auto xml = generatedPage(firstPageDate, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawExpat(xml));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
    state.SetItemsProcessed(state.iterations() * (objectCount + folderCount));
}
BENCHMARK(BM_RawExpat)->Unit(benchmark::kMicrosecond);

// range(0): seconds between the modification times of neighbouring objects.
void BM_ParseListObjectsV2Page(benchmark::State& state)
{
    const long long spacing = state.range(0);
    const double baseline = rawExpatSeconds(generatedPage(firstPageDate, spacing));
    double best = 1e9;
    std::size_t bytes = 0;
    std::size_t items = 0;
    long long pageDate = firstPageDate;
    for (auto _ : state) {
        // Made outside the measured time: a page no earlier iteration saw.
        pageDate += 2 * day;
        const auto xml = generatedPage(pageDate, spacing);
        const auto seconds = secondsOf([&] {
            auto page = quillmark::S3XMLParser::parseListObjectsV2Page(bytesOf(xml), prefix);
            items = page.items.size();
            benchmark::DoNotOptimize(page.items.data());
        });
        best = std::min(best, seconds);
        bytes += xml.size();
        state.SetIterationTime(seconds);
    }
    if (items != objectCount + folderCount) {
        state.SkipWithError("the page did not parse into the expected items");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(items));
    state.counters["raw_expat_us"] = baseline * 1e6;
    state.counters["ratio_to_raw_expat"] = baseline / best;
}
BENCHMARK(BM_ParseListObjectsV2Page)
    ->ArgName("seconds_apart")
    ->Arg(4)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
