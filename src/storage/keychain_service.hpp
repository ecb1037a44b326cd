#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "storage/uuid.hpp"

namespace quillmark {

// Keeps the one secret of each bookmark in the desktop's Secret Service
// (service = serviceName, account = the bookmark's upper-case UUID text; an
// item is identified by these two alone, whichever client stored it),
// never in the bookmark records and never in a file of our own.
// Calls are synchronous and safe from any thread.
class KeychainService {
public:
    class KeychainError : public std::exception {
    public:
        static KeychainError osStatus(std::int32_t status, std::string detail = {});

        std::int32_t status() const { return m_status; }
        // The Secret Service's own words, for diagnostics; not part of the description.
        const std::string& detail() const { return m_detail; }
        const std::string& errorDescription() const { return m_description; }
        const char* what() const noexcept override { return m_description.c_str(); }

    private:
        KeychainError(std::int32_t status, std::string detail);

        std::int32_t m_status;
        std::string m_detail;
        std::string m_description;
    };

    static constexpr const char* sharedServiceName = "com.quillmark.mac.credentials";

    explicit KeychainService(std::string serviceName);
    virtual ~KeychainService() = default;

    static KeychainService& shared();

    const std::string& serviceName() const { return m_serviceName; }

    // Replaces the bookmark's secret in one step: a failed save leaves the
    // stored secret as it was, and a save leaves exactly one item of the
    // service and account, whoever stored the others. The whole secret is
    // kept, NUL bytes included. An empty secret removes the item.
    virtual void saveSecret(const std::string& secret, const Uuid& bookmarkID) const;
    // Absent when there is no item, it cannot be read, or it is not UTF-8.
    virtual std::optional<std::string> loadSecret(const Uuid& bookmarkID) const;
    // As loadSecret, but only "no item stored" is absent: a Secret Service
    // that cannot be reached, a locked keyring or an item that cannot be
    // read throws KeychainError. For callers that must not take an
    // unreadable secret for none (the archive export).
    virtual std::optional<std::string> readSecret(const Uuid& bookmarkID) const;
    // Removes the item if there is one; failures are not reported.
    virtual void deleteSecret(const Uuid& bookmarkID) const;

private:
    std::string m_serviceName;
};

} // namespace quillmark
