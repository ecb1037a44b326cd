#pragma once

#include <exception>

namespace quillmark {

// A stop request ended the operation. Never shown to the user as an error.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

} // namespace quillmark
