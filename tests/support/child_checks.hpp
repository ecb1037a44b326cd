#pragma once

#include <cstdio>
#include <string>

namespace quillmark::test {

// The checks of a test body that runs in a child process (EXPECT_EXIT), where
// gtest's own assertions do not reach the parent: every failed check is
// printed on standard error and the exit code tells whether all held.
class ChildChecks {
public:
    void check(bool holds, const char* what)
    {
        if (!holds) {
            m_failures += std::string(what) + "\n";
        }
    }

    // 0 when every check held.
    int exitCode() const
    {
        std::fputs(m_failures.c_str(), stderr);
        return m_failures.empty() ? 0 : 1;
    }

private:
    std::string m_failures;
};

} // namespace quillmark::test
