/*
 * Declares one exception type whose kind tells callers what went wrong, while the payload and
 * status code carry the details. Objects come from the static factories, which keep each kind
 * paired with the arguments it needs.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace quillmark {

// The error of every backend and of the workspace operations. what() is the
// user-facing description.
class StorageClientError : public std::exception {
public:
    enum class Kind {
        invalidURL,
        httpError,
        parseError,
        notFound,
        connectionFailed,
        unsupportedOperation,
        invalidResponse,
    };

    static StorageClientError invalidURL(std::string text);
    static StorageClientError httpError(std::int64_t statusCode, std::string message);
    static StorageClientError parseError(std::string text);
    static StorageClientError notFound(std::string text);
    static StorageClientError connectionFailed(std::string text);
    static StorageClientError unsupportedOperation(std::string text);
    static StorageClientError invalidResponse();

    Kind kind() const { return m_kind; }
    // The case's text payload (the message of an HTTP error).
    const std::string& payload() const { return m_payload; }
    // Zero for each kind but httpError, since the other factories pass 0.
    std::int64_t statusCode() const { return m_statusCode; }
    const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const StorageClientError& other) const;

private:
    StorageClientError(Kind kind, std::string payload, std::int64_t statusCode);

    Kind m_kind;
    std::string m_payload;
    std::int64_t m_statusCode = 0;
    // Stored rather than built on demand, so what() can be noexcept and return a pointer that
    // lives as long as the error. Keep it declared after m_payload, from which it is initialised.
    std::string m_description;
};

} // namespace quillmark
