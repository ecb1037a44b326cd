#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// A test that talks to a real peer started by tests/services/with-services.sh
// skips when run by hand without it, and fails when QM_REQUIRE_SERVICES=1
// (scripts/test and CI), so a missing service never passes silently.
#define QM_REQUIRE_SERVICE(variable)                                                                                   \
    do {                                                                                                               \
        if (std::getenv(variable) == nullptr || std::string(std::getenv(variable)).empty()) {                          \
            const char* required = std::getenv("QM_REQUIRE_SERVICES");                                                 \
            if (required != nullptr && std::string(required) == "1") {                                                 \
                FAIL() << variable << " is not set: start the test services";                                          \
            }                                                                                                          \
            GTEST_SKIP() << variable << " is not set; run under tests/services/with-services.sh";                      \
        }                                                                                                              \
    } while (false)

namespace quillmark::test {

inline std::string environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

} // namespace quillmark::test
