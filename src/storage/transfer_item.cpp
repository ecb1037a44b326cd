#include "storage/transfer_item.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "storage/byte_count_formatter.hpp"

namespace quillmark {

double TransferItem::progress() const
{
    if (totalBytes <= 0) {
        return status == TransferStatus::completed ? 1.0 : 0.0;
    }
    const double fraction = static_cast<double>(transferredBytes) / static_cast<double>(totalBytes);
    return std::clamp(fraction, 0.0, 1.0);
}

std::string TransferItem::formattedSpeed() const
{
    if (!(bytesPerSecond > 0.0)) {
        return "\u2014";
    }
    // Truncating a speed of 2^63 or more (or infinity) would be undefined; such
    // speeds are never measured, so they are shown as the largest count.
    constexpr double limit = 9223372036854775808.0; // 2^63
    const std::int64_t whole =
        bytesPerSecond < limit ? static_cast<std::int64_t>(bytesPerSecond) : std::numeric_limits<std::int64_t>::max();
    return ByteCountFormatter::fileStyle(whole) + "/s";
}

} // namespace quillmark
