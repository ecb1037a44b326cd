#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client.hpp"
#include "storage/storage_client_error.hpp"

namespace quillmark::test {

// A storage client whose listings the test scripts: per path, the items to
// return or an error to throw. With holdListings() every listing waits until
// release() (or until its stop token fires), so a test can act while one is
// in flight. Counts calls and the most listings that ran at once.
class ScriptedClient final : public StorageClient {
public:
    void setListing(const std::string& path, std::vector<StorageItem> items)
    {
        std::lock_guard lock(m_mutex);
        m_listings[path] = std::move(items);
        m_errors.erase(path);
    }
    void setListingError(const std::string& path, StorageClientError error)
    {
        std::lock_guard lock(m_mutex);
        m_errors.insert_or_assign(path, std::move(error));
    }
    void holdListings()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    // Waits until n listings have started (bounded), for tests that must
    // know a listing is under way.
    bool waitForListingsStarted(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_started.wait_for(lock, std::chrono::seconds(10), [&] { return listCalls >= n; });
    }

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override
    {
        std::unique_lock lock(m_mutex);
        ++listCalls;
        ++m_running;
        maxConcurrentListings = std::max(maxConcurrentListings.load(), m_running);
        m_started.notify_all();
        m_released.wait(lock, stop, [&] { return !m_holding; });
        --m_running;
        if (stop.stop_requested()) {
            ++cancelledListings;
            throw OperationCancelled();
        }
        if (const auto error = m_errors.find(path); error != m_errors.end()) {
            throw error->second;
        }
        const auto found = m_listings.find(path);
        return found != m_listings.end() ? found->second : std::vector<StorageItem>{};
    }
    ByteBuffer download(const std::string&, std::stop_token) const override { return {}; }
    void upload(const ByteBuffer&, const std::string&, const std::optional<std::string>&,
                std::stop_token) const override
    {
    }
    void createDirectory(const std::string&, std::stop_token) const override {}
    void deletePath(const std::string&, std::stop_token) const override {}
    std::string generatePresignedURL(const std::string&, std::int64_t, std::stop_token) const override { return {}; }

    mutable std::atomic<int> listCalls{0};
    mutable std::atomic<int> cancelledListings{0};
    mutable std::atomic<int> maxConcurrentListings{0};

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_released;
    mutable std::condition_variable_any m_started;
    mutable int m_running = 0;
    bool m_holding = false;
    std::map<std::string, std::vector<StorageItem>> m_listings;
    std::map<std::string, StorageClientError> m_errors;
};

} // namespace quillmark::test
