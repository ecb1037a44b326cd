#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QCoroTask>

namespace quillmark::test {

namespace detail {

template <typename T> QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task, std::exception_ptr* failure)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> settle(QCoro::Task<> task, std::exception_ptr* failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    co_return true;
}

} // namespace detail

// QCoro::waitFor for a task that may fail: the task's own error is rethrown
// here. (QCoro::waitFor never returns when the awaited task throws.)
template <typename T> T waitForResult(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    auto result = QCoro::waitFor(detail::settle(std::move(task), &failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace quillmark::test
