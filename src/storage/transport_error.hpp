#pragma once

#include <stdexcept>
#include <string>

namespace quillmark {

// A request that never got an answer (connection refused, time-out, TLS
// failure); what() is the transport's own text.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const std::string& text) : std::runtime_error(text) {}
};

} // namespace quillmark
