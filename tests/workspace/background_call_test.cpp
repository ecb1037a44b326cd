/*
 * Checks that runInBackground runs a callable on a pool thread and brings its value or exception
 * back to the coroutine awaiting it. Each test passes a coroutine to test::finishesWithin with a
 * five second limit, and looks at the outcome once that has returned true. The outcome lands in
 * the fixture's fields or, for callables without a result, in a flag passed by reference.
 */
#include "workspace/background_call.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>

#include <QThread>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "support/qt/event_loop.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

class RunInBackground : public ::testing::Test {
protected:
    // Runs the awaited call inside a coroutine, as the workspace does, and
    // records where it ran and resumed.
    template <typename Callable> QCoro::Task<> record(Callable callable)
    {
        // The first handler that matches wins, so std::exception comes last and takes what the two
        // storage handlers leave.
        try {
            auto call = runInBackground(pool, std::move(callable));
            const auto value = co_await call;
            result = *value;
        } catch (const StorageClientError& error) {
            storageError = error.kind();
        } catch (const OperationCancelled&) {
            cancelled = true;
        } catch (const std::exception& error) {
            otherError = error.what();
        }
        // Reached after a value and after a caught exception alike, so the resuming thread is
        // known for failures too.
        resumedOn = QThread::currentThread();
    }

    QThreadPool pool;
    std::string result;
    std::optional<StorageClientError::Kind> storageError;
    bool cancelled = false;
    std::string otherError;
    QThread* resumedOn = nullptr;
};

TEST_F(RunInBackground, RunsOnAWorkerAndResumesOnTheCallingThread)
{
    QThread* ranOn = nullptr;
    // A move-only result passes through.
    ASSERT_TRUE(test::finishesWithin(record([&ranOn] {
                                         ranOn = QThread::currentThread();
                                         return std::make_unique<std::string>("listing");
                                     }),
                                     5s));
    EXPECT_EQ(result, "listing");
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST_F(RunInBackground, RethrowsTheCallablesOwnException)
{
    ASSERT_TRUE(test::finishesWithin(
        record([]() -> std::unique_ptr<std::string> { throw StorageClientError::notFound("/missing.txt"); }), 5s));
    EXPECT_EQ(storageError, StorageClientError::Kind::notFound);

    // Another field than the first call filled, so an earlier failure can't stand in for this one.
    ASSERT_TRUE(test::finishesWithin(record([]() -> std::unique_ptr<std::string> { throw OperationCancelled(); }), 5s));
    EXPECT_TRUE(cancelled);

    ASSERT_TRUE(test::finishesWithin(
        record([]() -> std::unique_ptr<std::string> { throw std::runtime_error("disk full"); }), 5s));
    EXPECT_EQ(otherError, "disk full");
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

// threw is only ever set to true, so a run expected not to throw has to come first. The caller's
// flag must outlive the coroutine.
QCoro::Task<> runVoid(QThreadPool& pool, std::stop_token stop, bool& threw)
{
    try {
        auto work = [stop] {
            if (stop.stop_requested()) {
                throw OperationCancelled();
            }
        };
        co_await runInBackground(pool, std::move(work));
    } catch (const OperationCancelled&) {
        threw = true;
    }
}

TEST_F(RunInBackground, VoidCallables)
{
    std::stop_source running;
    bool threw = false;
    ASSERT_TRUE(test::finishesWithin(runVoid(pool, running.get_token(), threw), 5s));
    EXPECT_FALSE(threw);

    std::stop_source stopped;
    stopped.request_stop();
    ASSERT_TRUE(test::finishesWithin(runVoid(pool, stopped.get_token(), threw), 5s));
    EXPECT_TRUE(threw);
}

} // namespace
} // namespace quillmark
