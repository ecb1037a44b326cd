/*
 * Joins the pane's raw value and the item's id with a hyphen.
 */
#include "window/presign_request.hpp"

namespace quillmark {

std::string PresignRequest::id() const
{
    return std::string(rawValue(side)) + "-" + item.id();
}

} // namespace quillmark
