#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Bounded waits for the Qt layers' tests, which run inside the application
// object of qt_test_main.cpp. QCoro::waitFor waits without a bound; these
// give up, so a hang fails the test instead of stalling the run.
namespace quillmark::test {

// Runs the event loop until done() holds or the time is up; false when the
// time ran out. Also the bounded wait for something that must not happen.
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void processEventsFor(std::chrono::milliseconds duration)
{
    processEventsUntil([] { return false; }, duration);
}

namespace detail {
template <typename T> QCoro::Task<> markWhenDone(QCoro::Task<T> task, std::shared_ptr<bool> done)
{
    co_await task;
    *done = true;
}
} // namespace detail

// Drives the event loop until the task completes (true) or the time is up
// (false). A task that outlives the wait frees itself when it ends.
template <typename T> bool finishesWithin(QCoro::Task<T> task, std::chrono::milliseconds timeout)
{
    auto done = std::make_shared<bool>(false);
    auto watcher = detail::markWhenDone(std::move(task), done);
    return processEventsUntil([&done] { return *done; }, timeout);
}

} // namespace quillmark::test
