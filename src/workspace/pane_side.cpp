/*
 * Converts a pane side to text and back; the match is exact and case-sensitive, so "Left" yields
 * no side.
 */
#include "workspace/pane_side.hpp"

namespace quillmark {

std::string_view rawValue(PaneSide side)
{
    return side == PaneSide::left ? "left" : "right";
}

std::optional<PaneSide> paneSideFromRawValue(std::string_view rawValue)
{
    if (rawValue == "left") {
        return PaneSide::left;
    }
    if (rawValue == "right") {
        return PaneSide::right;
    }
    return std::nullopt;
}

} // namespace quillmark
