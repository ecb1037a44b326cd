#pragma once

#include <gtest/gtest.h>

#include "storage/keychain_service.hpp"

namespace quillmark::test {

// Stands in for the keychain where a test proves it is never used: every
// call fails the test.
class UntouchableKeychain : public KeychainService {
public:
    UntouchableKeychain() : KeychainService("com.quillmark.tests.untouchable") {}

    void saveSecret(const std::string&, const Uuid&) const override { ADD_FAILURE() << "keychain written"; }
    std::optional<std::string> loadSecret(const Uuid&) const override
    {
        ADD_FAILURE() << "keychain read";
        return std::nullopt;
    }
    std::optional<std::string> readSecret(const Uuid&) const override
    {
        ADD_FAILURE() << "keychain read";
        return std::nullopt;
    }
    void deleteSecret(const Uuid&) const override { ADD_FAILURE() << "keychain deleted"; }
};

} // namespace quillmark::test
