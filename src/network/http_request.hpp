#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "storage/memory_bound.hpp"

namespace quillmark {

// One HTTP request as it goes on the wire: the URL is sent byte for byte.
struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as the request body when the method carries one (PUT always does).
    std::span<const std::uint8_t> body;
    // The request fails when no byte moves for this long; a slow but steady
    // transfer may take as long as it needs.
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    // Receives the response body as it arrives instead of collecting it.
    std::function<void(const char* data, std::size_t size)> onBodyChunk;
    // Refuses a response whose announced Content-Length does not fit, and
    // stops one whose body grows past that length or, unannounced, past the
    // bound, with the bound's refusal.
    std::optional<MemoryBound> bodyBound;
    // For a request that stores what it sends (an upload): once the whole
    // request has gone out the server may already have acted on it, so a
    // stop request no longer abandons it; its answer is awaited (within the
    // idle time-out) and reported as it comes. Before that, a stop ends it
    // at once and the server keeps nothing.
    bool completesOnceSent = false;
};

} // namespace quillmark
