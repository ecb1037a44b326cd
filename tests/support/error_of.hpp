#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "storage/storage_client_error.hpp"

namespace quillmark::test {

// The StorageClientError an operation throws; a test failure when it throws none.
inline StorageClientError errorOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const StorageClientError& error) {
        return error;
    }
    ADD_FAILURE() << "no StorageClientError was thrown";
    return StorageClientError::invalidResponse();
}

} // namespace quillmark::test
