/*
 * Checks the text that storage errors report through both errorDescription() and what(), and that
 * cancellation and transport failures stay outside the StorageClientError type. The first test
 * runs factory-built errors through one table and loop. The second asks dynamic_cast about the
 * other two exceptions, so a handler for StorageClientError would catch neither.
 */
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/transport_error.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(StorageClientError, Descriptions)
{
    // An empty HTTP message falls back to "Request failed", while connectionFailed and
    // unsupportedOperation show their text with no prefix.
    const std::pair<StorageClientError, const char*> cases[] = {
        {StorageClientError::invalidURL("ftp://x"), "Invalid endpoint URL: ftp://x"},
        {StorageClientError::httpError(500, "Slow down"), "HTTP 500: Slow down"},
        {StorageClientError::httpError(500, ""), "HTTP 500: Request failed"},
        {StorageClientError::httpError(403, ""), "HTTP 403: Request failed"},
        {StorageClientError::parseError("bad XML"), "Response parse error: bad XML"},
        {StorageClientError::notFound("/a.txt"), "Object not found: /a.txt"},
        {StorageClientError::connectionFailed("Host unreachable"), "Host unreachable"},
        {StorageClientError::unsupportedOperation("No links here"), "No links here"},
        {StorageClientError::invalidResponse(), "Unexpected non-HTTP response from server."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        // Compares characters, since what() returns a C string and EXPECT_EQ on two pointers would
        // compare addresses.
        EXPECT_STREQ(error.what(), text);
    }
    EXPECT_EQ(StorageClientError::httpError(404, "x").statusCode(), 404);
    EXPECT_EQ(StorageClientError::httpError(404, "x").kind(), StorageClientError::Kind::httpError);
}

TEST(StorageClientError, CancellationAndTransportAreTheirOwnTypes)
{
    // Casting a pointer yields null on a mismatch; a reference cast would throw std::bad_cast
    // instead.
    const auto isStorageError = [](const std::exception& error) {
        return dynamic_cast<const StorageClientError*>(&error) != nullptr;
    };
    EXPECT_FALSE(isStorageError(OperationCancelled()));
    EXPECT_FALSE(isStorageError(TransportError("Couldn't connect to server")));
    EXPECT_STREQ(TransportError("Couldn't connect to server").what(), "Couldn't connect to server");
}

} // namespace
} // namespace quillmark
