#pragma once

#include <cstdint>
#include <vector>

namespace quillmark {

// The whole content of a file or object, as moved between backends.
using ByteBuffer = std::vector<std::uint8_t>;

} // namespace quillmark
