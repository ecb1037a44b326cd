#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillmark::test {

// Checks done() every few milliseconds, without running any event loop,
// until it holds (true) or the time is up (false).
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace quillmark::test
