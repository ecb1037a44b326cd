#pragma once

#include <stop_token>

#include "network/http_request.hpp"
#include "network/http_response.hpp"

namespace quillmark {

// Performs HTTP requests with libcurl, one easy handle per request, on the
// calling thread. Only http and https are spoken, TLS peers are verified,
// redirects are returned to the caller rather than followed, and the path is
// sent exactly as given.
class HttpTransport {
public:
    // Any status code is a response. Throws TransportError when no response
    // arrives and OperationCancelled as soon as stop is requested.
    static HttpResponse perform(const HttpRequest& request, std::stop_token stop);
};

} // namespace quillmark
