#pragma once

#include <stdexcept>
#include <string>

namespace quillmark {

// A stored record that does not have the layout it must have.
class RecordDecodingError : public std::runtime_error {
public:
    explicit RecordDecodingError(const std::string& what) : std::runtime_error(what) {}
};

} // namespace quillmark
