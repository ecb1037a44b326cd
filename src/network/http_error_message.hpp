#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "network/http_response.hpp"

namespace quillmark {

// The server's own words inside an error response written as markup, so a
// row or a pane shows "HTTP 507: 507 Insufficient Storage" rather than a page
// of HTML: an S3 error document's Code and Message, an HTML page's title (its
// text when it has none), the text of any other XML document.
struct HttpErrorMessage {
    // Messages keep at most this many bytes, cut between characters.
    static constexpr std::size_t maxBytes = 512;

    // Nothing when the body is not markup, or not UTF-8: the caller then
    // shows a plain body as it is.
    static std::optional<std::string> fromMarkup(const HttpResponse& response);
};

} // namespace quillmark
