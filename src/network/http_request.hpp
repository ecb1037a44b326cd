#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
};

} // namespace quillmark
