/*
 * Turns a redirect answer into the next URL to request, or into nothing. target checks the status,
 * takes the Location, resolves it against the request's URL and only then compares origins, so a
 * relative reference is judged by the full URL it leads to. Nothing is sent from here and no state
 * is kept.
 */
#include "network/same_origin_redirect.hpp"

#include <algorithm>
#include <string>

#include "storage/ascii_text.hpp"

namespace quillmark {

namespace {

// RFC 3986, section 5.2.4: "." and ".." segments removed.
std::string removingDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Removes only "/.", leaving the slash that begins the next segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Drops the last segment already written: for "/a/b/../c" the output "/a/b" shrinks to
            // "/a" and "/c" is read next, giving "/a/c". With nothing left to drop, the output
            // stays empty, so "/../x" gives "/x".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A leading slash belongs to its segment, so the search starts behind it. Each round
            // therefore consumes at least one character and the loop ends.
            const auto next = input.find('/', input.front() == '/' ? 1 : 0);
            const auto segment = input.substr(0, next);
            output += segment;
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// RFC 3986, section 5.2.3.
std::string mergedPath(const Url& base, std::string_view referencePath)
{
    const auto& basePath = base.percentEncodedPath();
    if (base.components().host && basePath.empty()) {
        return "/" + std::string(referencePath);
    }
    const auto slash = basePath.rfind('/');
    // Keeps the base up to and including its last slash: "/a/b" with "c" gives "/a/c".
    return (slash == std::string::npos ? std::string() : basePath.substr(0, slash + 1)) + std::string(referencePath);
}

} // namespace

bool SameOriginRedirect::isRedirect(long statusCode)
{
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 || statusCode == 308;
}

std::optional<Url> SameOriginRedirect::target(const Url& requestURL, const HttpResponse& response)
{
    if (!isRedirect(response.statusCode)) {
        return std::nullopt;
    }
    const auto location = response.header("location");
    if (!location || location->empty()) {
        return std::nullopt;
    }
    auto next = resolve(requestURL, *location);
    if (!next || !isSameOrigin(requestURL, *next)) {
        return std::nullopt;
    }
    return next;
}

std::optional<Url> SameOriginRedirect::resolve(const Url& base, std::string_view reference)
{
    if (const auto hash = reference.find('#'); hash != std::string_view::npos) {
        reference = reference.substr(0, hash);
    }
    // A colon marks a scheme only when it comes before any slash or question mark, so "a/b:c" is
    // read as a relative path.
    const auto schemeEnd = reference.find_first_of(":/?");
    if (schemeEnd != std::string_view::npos && reference[schemeEnd] == ':' && schemeEnd > 0) {
        auto absolute = Url::parse(reference);
        if (!absolute) {
            return std::nullopt;
        }
        auto parts = absolute->components();
        parts.percentEncodedPath = removingDotSegments(parts.percentEncodedPath);
        return Url::fromComponents(std::move(parts));
    }
    if (reference.starts_with("//")) {
        // With the base's scheme in front the text is absolute, and the nested call takes the
        // branch above.
        return resolve(base, base.scheme() + ":" + std::string(reference));
    }

    auto parts = base.components();
    parts.fragment.reset();
    const auto question = reference.find('?');
    const auto referencePath = reference.substr(0, question);
    // A reference's own query replaces the base's; a new path without a query drops it. When both
    // are missing, as in "#top", the base's path and query stay.
    if (question != std::string_view::npos) {
        parts.percentEncodedQuery = std::string(reference.substr(question + 1));
    } else if (!referencePath.empty()) {
        parts.percentEncodedQuery.reset();
    }
    if (referencePath.starts_with('/')) {
        parts.percentEncodedPath = removingDotSegments(referencePath);
    } else if (!referencePath.empty()) {
        parts.percentEncodedPath = removingDotSegments(mergedPath(base, referencePath));
    }
    return Url::fromComponents(std::move(parts));
}

bool SameOriginRedirect::isSameOrigin(const Url& a, const Url& b)
{
    // User information counts as well: an absolute target that leaves out the request's user name
    // does not qualify.
    return a.scheme() == b.scheme() && AsciiText::lowerCased(a.host()) == AsciiText::lowerCased(b.host()) &&
           a.effectivePort() == b.effectivePort() && a.userInfo() == b.userInfo();
}

} // namespace quillmark
