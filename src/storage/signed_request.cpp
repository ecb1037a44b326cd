/*
 * Orders header names character by character with only A-Z folded to lower case, so "Host" and
 * "host" share one map entry.
 */
#include "storage/signed_request.hpp"

#include <algorithm>

namespace quillmark {

bool SignedRequest::HeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); });
}

} // namespace quillmark
