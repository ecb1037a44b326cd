#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Event-loop helpers for tests of the Qt layers (Qt Core and QCoro; include
// only from tests that link Qt).
namespace quillmark::test {

// The test executables start from GoogleTest's main, which makes no
// QCoreApplication; event loops, sockets and future watchers need one.
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "quillmark-tests";
        static char* argv[] = {name, nullptr};
        // Kept for the life of the process: destroying it after main() would
        // race Qt's own global teardown.
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until done() holds or the time is up; false when the
// time ran out. Also the bounded wait for something that must not happen.
inline bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    ensureCoreApplication();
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
