#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace quillmark {

// Runs a blocking callable on a worker of pool and completes, back on the
// thread that awaits it (the GUI thread), with the callable's result:
//
//     auto list = [client, path, stop] { return client->listDirectory(path, stop); };
//     const auto items = co_await backgroundCall(listingPool, std::move(list));
//
// The callable's own exception is rethrown as it was thrown. (QtConcurrent
// would wrap anything that is not a QException in QUnhandledException, and
// `catch (const StorageClientError&)` or `catch (const OperationCancelled&)`
// would no longer match.)
//
// The task starts at once: the callable is queued on the pool before
// backgroundCall returns, and it runs to its end even when nobody awaits the
// task any more. It is moved to the worker, so it must own what it uses
// (capture by value) and must not touch GUI-thread objects. Cancel it through
// a stop token it captures. The result may be move-only.
//
// With g++ 12, write no lambda inside a co_await expression: its captures are
// destroyed twice. Name the lambda (or the task) first, as in the example.
template <typename Callable> QCoro::Task<std::invoke_result_t<Callable&>> backgroundCall(QThreadPool& pool, Callable callable)
{
    using Result = std::invoke_result_t<Callable&>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr error;
    };
    // Written by the worker before the future finishes, read here after it did.
    const auto outcome = std::make_shared<Outcome>();
    auto future = QtConcurrent::run(&pool, [outcome, work = std::move(callable)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
    });
    co_await future;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(*outcome->value);
    }
}

} // namespace quillmark
