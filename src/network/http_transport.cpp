#include "network/http_transport.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "storage/ascii_text.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/transport_error.hpp"

namespace quillmark {

namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Exchange {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    std::size_t bodyOffset = 0;
    // An exception from the caller's chunk handler, carried past libcurl's C frames.
    std::exception_ptr chunkError;
    // What the body bound knows of the current response.
    std::optional<std::uint64_t> announcedLength;
    std::uint64_t receivedLength = 0;
    std::optional<StorageClientError> refusal;
    // The Content-Length of the current response, for sizing its body.
    std::uint64_t expectedBodyLength = 0;
};

// What a body buffer takes before any of its bytes have come: the announced
// length is the peer's word only, and "Content-Length: 20000000000" with a
// 45-byte body must not claim 20 GB.
constexpr std::size_t initialBodyReserve = std::size_t{1} << 20;

std::int64_t signedLength(std::uint64_t length)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::int64_t>::max()));
}

// A Content-Length value as the decimal digits it must be; anything else
// announces nothing.
std::optional<std::uint64_t> parsedLength(std::string_view value)
{
    std::uint64_t length = 0;
    const auto end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, length);
    if (value.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return length;
}

// False, with the refusal kept, once the body would outgrow what its
// response announced or, unannounced, the request's bound.
bool admitsMoreBody(Exchange& exchange, std::size_t length)
{
    const auto& bound = exchange.request->bodyBound;
    exchange.receivedLength += length;
    if (!bound) {
        return true;
    }
    auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(bound->maxBytes, 0));
    if (exchange.announcedLength) {
        limit = std::min(limit, *exchange.announcedLength);
    }
    if (exchange.receivedLength <= limit) {
        return true;
    }
    exchange.refusal = bound->refusal(signedLength(exchange.receivedLength));
    return false;
}

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* userData)
{
    auto& exchange = *static_cast<Exchange*>(userData);
    const auto& body = exchange.request->body;
    const auto length = std::min(size * count, body.size() - exchange.bodyOffset);
    std::memcpy(buffer, body.data() + exchange.bodyOffset, length);
    exchange.bodyOffset += length;
    return length;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto& exchange = *static_cast<Exchange*>(userData);
    const auto length = size * count;
    if (!admitsMoreBody(exchange, length)) {
        return 0; // makes libcurl abort the transfer
    }
    if (exchange.request->onBodyChunk) {
        try {
            exchange.request->onBodyChunk(data, length);
        } catch (...) {
            exchange.chunkError = std::current_exception();
            return 0; // makes libcurl abort the transfer
        }
    } else {
        auto& body = exchange.response.body;
        // Doubled as the body arrives, and taken to the announced length once
        // a quarter of it has come: a peer gets at most four times what it
        // sent, and an honest large body ends in one buffer of its own size
        // with no copy larger than half of it.
        if (body.size() + length > body.capacity()) {
            const auto needed = body.size() + length;
            auto target = std::max(needed, 2 * body.capacity());
            const auto announced = static_cast<std::size_t>(
                std::min<std::uint64_t>(exchange.expectedBodyLength, std::numeric_limits<std::size_t>::max()));
            if (announced >= needed && target >= announced / 2) {
                target = announced;
            }
            body.reserve(target);
        }
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(data),
                    reinterpret_cast<const std::uint8_t*>(data) + length);
    }
    return length;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* userData)
{
    auto& exchange = *static_cast<Exchange*>(userData);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.response.headers.clear(); // a new response begins (after an interim one)
        exchange.announcedLength.reset();
        exchange.expectedBodyLength = 0;
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        return line.size();
    }
    const auto name = AsciiText::lowerCased(line.substr(0, colon));
    std::string value(AsciiText::trimmed(line.substr(colon + 1)));
    // Refused before any of the body is read.
    if (name == "content-length" && exchange.request->bodyBound) {
        exchange.announcedLength = parsedLength(value);
        if (exchange.announcedLength && !exchange.request->bodyBound->admits(signedLength(*exchange.announcedLength))) {
            exchange.refusal = exchange.request->bodyBound->refusal(signedLength(*exchange.announcedLength));
            return 0; // makes libcurl abort the transfer
        }
    }
    if (name == "content-length" && !exchange.request->onBodyChunk) {
        if (const auto length = parsedLength(value)) {
            exchange.expectedBodyLength = *length;
            const auto upFront = static_cast<std::size_t>(std::min<std::uint64_t>(*length, initialBodyReserve));
            if (upFront > exchange.response.body.capacity()) {
                exchange.response.body.reserve(upFront);
            }
        }
    }
    exchange.response.headers.emplace_back(std::move(name), std::move(value));
    return line.size();
}

// Every byte the request has sent or received so far, headers included.
curl_off_t bytesMoved(CURL* handle)
{
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    long requestHeaders = 0;
    long responseHeaders = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestHeaders);
    curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &responseHeaders);
    return uploaded + downloaded + requestHeaders + responseHeaders;
}

// The request line, its headers and every byte of its body have gone out.
bool wholeRequestSent(CURL* handle, const HttpRequest& request)
{
    curl_off_t uploaded = 0;
    long requestHeaders = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &requestHeaders);
    return requestHeaders > 0 && uploaded >= static_cast<curl_off_t>(request.body.size());
}

void check(CURLcode code, const char* errorBuffer)
{
    if (code != CURLE_OK) {
        throw TransportError(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    }
}

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

HeaderList headerListFor(const HttpRequest& request)
{
    curl_slist* rawHeaders = nullptr;
    for (const auto& [name, value] : request.headers) {
        rawHeaders = curl_slist_append(rawHeaders, (name + ": " + value).c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    rawHeaders = curl_slist_append(rawHeaders, "Expect:");
    return HeaderList(rawHeaders);
}

// Whom the handle may talk to and how: http and https only, verified TLS,
// no redirects followed, the path as given.
void setConnectionOptions(CURL* handle, const HttpRequest& request, char* errorBuffer, curl_slist* headers)
{
    const auto idleSeconds = std::max<long>(1, static_cast<long>((request.idleTimeout.count() + 999) / 1000));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
}

// The response's headers and body go into the exchange.
void setResponseCallbacks(CURL* handle, Exchange& exchange)
{
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
}

// The method, and the request's body read from the exchange when it sends one.
void setMethodAndBody(CURL* handle, const HttpRequest& request, Exchange& exchange)
{
    const bool sendsBody = request.method == "PUT" || !request.body.empty();
    if (sendsBody) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(handle, CURLOPT_READDATA, &exchange);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || sendsBody) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

// A request that completes once sent has done its work when the whole of it
// has gone out: a stop after that no longer abandons it.
bool pastCommitPoint(CURL* handle, const HttpRequest& request)
{
    return request.completesOnceSent && wholeRequestSent(handle, request);
}

// The easy handle runs inside the multi handle for this object's lifetime.
class AttachedHandle {
public:
    AttachedHandle(CURLM* multi, CURL* handle) : m_multi(multi), m_handle(handle)
    {
        curl_multi_add_handle(m_multi, m_handle);
    }
    ~AttachedHandle() { curl_multi_remove_handle(m_multi, m_handle); }
    AttachedHandle(const AttachedHandle&) = delete;
    AttachedHandle& operator=(const AttachedHandle&) = delete;

private:
    CURLM* m_multi;
    CURL* m_handle;
};

// The idle time-out is timed here rather than with libcurl's low-speed
// check, which averages over several seconds: a request whose body went
// out at once would wait that much longer than asked for an answer.
class IdleClock {
public:
    // What is left of the idle time-out, counted from the last byte moved.
    std::chrono::steady_clock::duration timeLeft(CURL* handle, std::chrono::milliseconds idleTimeout)
    {
        const auto now = std::chrono::steady_clock::now();
        if (const auto moved = bytesMoved(handle); moved != m_lastMoved) {
            m_lastMoved = moved;
            m_lastActivity = now;
        }
        return idleTimeout - (now - m_lastActivity);
    }

private:
    std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
    curl_off_t m_lastMoved = -1;
};

// The result libcurl gave the finished transfer.
CURLcode finishedResult(CURLM* multi, CURL* handle)
{
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
            result = message->data.result;
        }
    }
    return result;
}

// Drives the transfer until it ends, a stop abandons it or it stays idle for
// longer than its time-out; returns libcurl's result for it.
CURLcode runTransfer(CURLM* multi, CURL* handle, const HttpRequest& request, const std::stop_token& stop)
{
    const AttachedHandle attached(multi, handle);
    // A stop request wakes the poll below at once instead of waiting for the
    // next progress tick.
    std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });

    IdleClock idle;
    int running = 1;
    while (running > 0) {
        const CURLMcode performed = curl_multi_perform(multi, &running);
        if (performed != CURLM_OK) {
            throw TransportError(curl_multi_strerror(performed));
        }
        if (stop.stop_requested() && !pastCommitPoint(handle, request)) {
            throw OperationCancelled();
        }
        if (running == 0) {
            break;
        }
        const auto idleLeft = idle.timeLeft(handle, request.idleTimeout);
        if (idleLeft <= std::chrono::steady_clock::duration::zero()) {
            throw TransportError("Operation timed out: nothing was sent or received for " +
                                 std::to_string(request.idleTimeout.count()) + " ms");
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(idleLeft).count();
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<long long>(wait, 1, 1000)), nullptr);
    }
    return finishedResult(multi, handle);
}

// What the callbacks kept says more than libcurl's own error, which is then
// only the abort they asked for.
void throwIfFailed(const Exchange& exchange, CURLcode result, const char* errorBuffer)
{
    if (exchange.refusal) {
        throw *exchange.refusal;
    }
    if (exchange.chunkError) {
        std::rethrow_exception(exchange.chunkError);
    }
    check(result, errorBuffer);
}

long responseCode(CURL* handle)
{
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace

HttpResponse HttpTransport::perform(const HttpRequest& request, std::stop_token stop)
{
    initialiseCurlOnce();
    throwIfStopped(stop);

    const EasyHandle easy(curl_easy_init());
    const MultiHandle multi(curl_multi_init());
    if (!easy || !multi) {
        throw TransportError("Could not create an HTTP request.");
    }

    Exchange exchange;
    exchange.request = &request;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const HeaderList headers = headerListFor(request);

    CURL* handle = easy.get();
    setConnectionOptions(handle, request, errorBuffer, headers.get());
    setResponseCallbacks(handle, exchange);
    setMethodAndBody(handle, request, exchange);

    const CURLcode result = runTransfer(multi.get(), handle, request, stop);
    if (!pastCommitPoint(handle, request)) {
        throwIfStopped(stop);
    }
    throwIfFailed(exchange, result, errorBuffer);
    exchange.response.statusCode = responseCode(handle);
    return std::move(exchange.response);
}

} // namespace quillmark
