/*
 * Builds the errors that storage operations throw, each with its finished user-facing text. A
 * named factory picks the kind and hands its text, and for HTTP a status code, to the one private
 * constructor. That constructor calls describe once, so reading the message later costs no
 * formatting.
 */
#include "storage/storage_client_error.hpp"

namespace quillmark {

namespace {

std::string describe(StorageClientError::Kind kind, const std::string& payload, std::int64_t statusCode)
{
    using Kind = StorageClientError::Kind;
    switch (kind) {
    case Kind::invalidURL:
        return "Invalid endpoint URL: " + payload;
    case Kind::httpError:
        // An empty message still reads as a sentence: code 404 with no text gives "HTTP 404:
        // Request failed".
        return "HTTP " + std::to_string(statusCode) + ": " + (payload.empty() ? "Request failed" : payload);
    case Kind::parseError:
        return "Response parse error: " + payload;
    case Kind::notFound:
        return "Object not found: " + payload;
    case Kind::connectionFailed:
    case Kind::unsupportedOperation:
        return payload;
    case Kind::invalidResponse:
        return "Unexpected non-HTTP response from server.";
    }
    // Reached only by a value outside the enumerators; a case without a return would land here
    // too.
    return payload;
}

} // namespace

// describe reads m_payload, not the parameter, which has been moved from by then. This relies on
// m_payload being declared before m_description.
StorageClientError::StorageClientError(Kind kind, std::string payload, std::int64_t statusCode)
    : m_kind(kind), m_payload(std::move(payload)), m_statusCode(statusCode),
      m_description(describe(kind, m_payload, statusCode))
{
}

StorageClientError StorageClientError::invalidURL(std::string text)
{
    return {Kind::invalidURL, std::move(text), 0};
}

StorageClientError StorageClientError::httpError(std::int64_t statusCode, std::string message)
{
    return {Kind::httpError, std::move(message), statusCode};
}

StorageClientError StorageClientError::parseError(std::string text)
{
    return {Kind::parseError, std::move(text), 0};
}

StorageClientError StorageClientError::notFound(std::string text)
{
    return {Kind::notFound, std::move(text), 0};
}

StorageClientError StorageClientError::connectionFailed(std::string text)
{
    return {Kind::connectionFailed, std::move(text), 0};
}

StorageClientError StorageClientError::unsupportedOperation(std::string text)
{
    return {Kind::unsupportedOperation, std::move(text), 0};
}

StorageClientError StorageClientError::invalidResponse()
{
    return {Kind::invalidResponse, {}, 0};
}

bool StorageClientError::operator==(const StorageClientError& other) const
{
    // The description is left out because it follows from the three compared fields.
    return m_kind == other.m_kind && m_payload == other.m_payload && m_statusCode == other.m_statusCode;
}

} // namespace quillmark
