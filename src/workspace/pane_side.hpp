#pragma once

#include <optional>
#include <string_view>

namespace quillmark {

enum class PaneSide {
    left,
    right,
};

std::string_view rawValue(PaneSide side);
// "left" or "right"; any other text gives no side.
std::optional<PaneSide> paneSideFromRawValue(std::string_view rawValue);
constexpr PaneSide opposite(PaneSide side)
{
    return side == PaneSide::left ? PaneSide::right : PaneSide::left;
}

} // namespace quillmark
