#pragma once

#include <string_view>

#include <QString>

namespace quillmark {

// The workspace's and the storage layer's texts are UTF-8 bytes.
inline QString qString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace quillmark
