#pragma once

#include <optional>
#include <string_view>

#include "network/http_response.hpp"
#include "storage/url.hpp"

namespace quillmark {

// Decides whether a redirect answer may be followed. Only a target with the
// same scheme, host, port and user information qualifies, so credentials
// never reach another host and https never falls back to http.
class SameOriginRedirect {
public:
    // How many redirects one request follows before the answer is taken as is.
    static constexpr int maximumCount = 5;

    static bool isRedirect(long statusCode);
    // The URL to go to next, or nothing when the answer is no redirect or its
    // Location is missing, unreadable or leads elsewhere.
    static std::optional<Url> target(const Url& requestURL, const HttpResponse& response);
    // The Location's reference resolved against the request's URL (RFC 3986,
    // section 5.2); the fragment is dropped.
    static std::optional<Url> resolve(const Url& base, std::string_view reference);
    static bool isSameOrigin(const Url& a, const Url& b);
};

} // namespace quillmark
