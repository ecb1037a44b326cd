#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "storage/storage_client_error.hpp"

namespace quillmark::test {

// The StorageClientError an operation throws, or nothing (with a test
// failure) when it throws none.
template <typename Operation> std::optional<StorageClientError> storageErrorOf(Operation&& operation)
{
    try {
        operation();
    } catch (const StorageClientError& error) {
        return error;
    }
    ADD_FAILURE() << "no StorageClientError was thrown";
    return std::nullopt;
}

} // namespace quillmark::test
