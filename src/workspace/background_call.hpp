#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

namespace quillmark {

// Runs blocking work on a worker pool and resumes the awaiting coroutine on
// its own (GUI) thread with the work's result. The work's own exception is
// rethrown there unchanged, so callers can catch StorageClientError or
// OperationCancelled as such (QtConcurrent alone would wrap it).
//
// The result travels behind a shared pointer: a large download is never
// copied on its way back.
//
// Pass a named callable (`auto work = [...]{...}; co_await runInBackground(pool,
// std::move(work));`): g++ 12 destroys a lambda temporary written inside a
// co_await expression twice.
template <typename Work> auto runInBackground(QThreadPool& pool, Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;
    using Outcome = std::variant<std::exception_ptr, Stored>;

    auto future = QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome->template emplace<1>();
            } else {
                outcome->template emplace<1>(work());
            }
        } catch (...) {
            outcome->template emplace<0>(std::current_exception());
        }
        return outcome;
    });
    std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->index() == 0) {
        std::rethrow_exception(std::get<0>(*outcome));
    }
    if constexpr (!std::is_void_v<Result>) {
        co_return std::move(std::get<1>(*outcome));
    }
}

} // namespace quillmark
