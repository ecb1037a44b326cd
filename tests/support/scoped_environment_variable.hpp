#pragma once

#include <cstdlib>
#include <string>
#include <utility>

namespace quillmark::test {

// Sets a process environment variable for the guard's life, then unsets it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value) : m_name(std::move(name))
    {
        setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironmentVariable() { unsetenv(m_name.c_str()); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_name;
};

} // namespace quillmark::test
