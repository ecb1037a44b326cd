#pragma once

#include <map>
#include <string>

#include "storage/url.hpp"

namespace quillmark {

// A request signed with AWS Signature Version 4, ready for a transport to
// send as it stands (the body is the payload that was signed, sent when it is
// not empty).
struct SignedRequest {
    // HTTP header names compare without regard to case: setting one replaces
    // any other spelling of the same name.
    struct HeaderNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Headers = std::map<std::string, std::string, HeaderNameLess>;

    std::string method;
    Url url;
    Headers headers;

    bool operator==(const SignedRequest&) const = default;
};

} // namespace quillmark
