#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "storage/error_description.hpp"
#include "storage/operation_cancelled.hpp"
#include "workspace/utf8_qstring.hpp"

namespace quillmark {

// Requests of one kind of which only the latest begun may show its outcome:
// beginning one makes the answers of those still running stale. It counts
// the requests running and turns each one's end into its value, its error's
// text, or neither when it was cancelled (never shown as an error).
class LatestRequest {
public:
    template <typename T> struct Outcome {
        // No request began after this one.
        bool isLatest = false;
        std::optional<T> value;
        std::optional<QString> failure;
    };

    bool isRunning() const { return m_running > 0; }

    // A request begins; the number it gets goes to finish().
    std::uint64_t begin()
    {
        ++m_running;
        return ++m_generation;
    }

    // Awaits the request begun as `generation` for `owner`, the object that
    // holds this; absent when the owner is gone by the time it ends.
    template <typename T>
    QCoro::Task<std::optional<Outcome<T>>> finish(QObject* owner, std::uint64_t generation, QCoro::Task<T> request)
    {
        const QPointer<QObject> alive(owner);
        Outcome<T> outcome;
        try {
            outcome.value = co_await std::move(request);
        } catch (const OperationCancelled&) {
        } catch (const std::exception& error) {
            outcome.failure = qString(errorDescription(error));
        }
        if (!alive) {
            co_return std::nullopt;
        }
        --m_running;
        outcome.isLatest = generation == m_generation;
        co_return outcome;
    }

private:
    std::uint64_t m_generation = 0;
    int m_running = 0;
};

} // namespace quillmark
