#pragma once

#include <exception>
#include <stop_token>

namespace quillmark {

// A stop request ended the operation. Never shown to the user as an error.
class OperationCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

// The cancellation point between the steps of an operation.
inline void throwIfStopped(const std::stop_token& stop)
{
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
}

} // namespace quillmark
