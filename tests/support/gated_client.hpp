#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client.hpp"

namespace quillmark::test {

// Passes every operation on to a real backend, but keeps the kinds of
// operation a test holds waiting until release() or until their stop token
// fires, so a test can act while one is in flight. Counts, per kind, the
// calls that started and those a stop request ended.
class GatedClient final : public StorageClient {
public:
    enum class Operation { list, download, upload, createDirectory, deletePath, presign };

    explicit GatedClient(std::shared_ptr<const StorageClient> inner) : m_inner(std::move(inner)) {}

    void hold(Operation operation)
    {
        std::lock_guard lock(m_mutex);
        m_held.insert(operation);
    }
    // Lets the operation do its work, then keeps its call from returning,
    // whatever its stop token says, until release(): the work is done and
    // cannot be taken back while the call waits.
    void holdAfter(Operation operation)
    {
        std::lock_guard lock(m_mutex);
        m_heldAfter.insert(operation);
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.clear();
            m_heldAfter.clear();
        }
        m_changed.notify_all();
    }
    // Calls that did their work and wait in holdAfter.
    int done(Operation operation) const { return countOf(m_done, operation); }
    // Safe from any thread; a test on the GUI thread polls them with
    // QTest::qWaitFor, since the next step of a transfer starts there.
    int started(Operation operation) const { return countOf(m_started, operation); }
    int stopped(Operation operation) const { return countOf(m_stopped, operation); }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override
    {
        pass(Operation::list, stop);
        return m_inner->listDirectory(path, stop);
    }
    ByteBuffer download(const std::string& path, std::stop_token stop) const override
    {
        pass(Operation::download, stop);
        return m_inner->download(path, stop);
    }
    ByteBuffer downloadWithin(const std::string& path, const MemoryBound& bound, std::stop_token stop) const override
    {
        pass(Operation::download, stop);
        return m_inner->downloadWithin(path, bound, stop);
    }
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override
    {
        pass(Operation::upload, stop);
        m_inner->upload(data, path, contentType, stop);
        finish(Operation::upload);
    }
    void createDirectory(const std::string& path, std::stop_token stop) const override
    {
        pass(Operation::createDirectory, stop);
        m_inner->createDirectory(path, stop);
    }
    void deletePath(const std::string& path, std::stop_token stop) const override
    {
        pass(Operation::deletePath, stop);
        m_inner->deletePath(path, stop);
    }
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override
    {
        pass(Operation::presign, stop);
        return m_inner->generatePresignedURL(path, expiresIn, stop);
    }

private:
    void pass(Operation operation, const std::stop_token& stop) const
    {
        std::unique_lock lock(m_mutex);
        ++m_started[operation];
        m_changed.wait(lock, stop, [&] { return !m_held.contains(operation); });
        if (stop.stop_requested()) {
            ++m_stopped[operation];
            throw OperationCancelled();
        }
    }
    void finish(Operation operation) const
    {
        std::unique_lock lock(m_mutex);
        ++m_done[operation];
        m_changed.wait(lock, [&] { return !m_heldAfter.contains(operation); });
    }
    int countOf(std::map<Operation, int>& counts, Operation operation) const
    {
        std::lock_guard lock(m_mutex);
        return counts[operation];
    }

    std::shared_ptr<const StorageClient> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    std::set<Operation> m_held;
    std::set<Operation> m_heldAfter;
    mutable std::map<Operation, int> m_started;
    mutable std::map<Operation, int> m_stopped;
    mutable std::map<Operation, int> m_done;
};

} // namespace quillmark::test
