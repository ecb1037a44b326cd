#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "network/host_resolver.hpp"
#include "storage/connection_bookmark.hpp"
#include "storage/storage_client.hpp"

namespace quillmark {

// The client of SFTP bookmarks. It speaks no SFTP: every operation opens a
// plain TCP connection to the bookmark's host and port, reads the server's
// first bytes (an SSH server's identification banner) and answers from that.
// Listing shows one file reporting the handshake, download returns a
// diagnostics text, and nothing can be written.
class SFTPClient final : public StorageClient {
public:
    struct ProbeResult {
        // The TCP connection was established.
        bool reachable = false;
        // The endpoint trimmed, as probed.
        std::string host;
        // The port probed: the stored one brought into 1...65535 (0 or less gives 22).
        std::int64_t port = 0;
        // The server's first bytes as trimmed text, the reason of a failure, or nothing.
        std::optional<std::string> banner;
        // Whole milliseconds from the start of the probe to its end.
        std::int64_t latencyMs = 0;

        bool operator==(const ProbeResult&) const = default;
    };

    // The time-out of the probe that begins every contract operation.
    static constexpr double operationTimeoutSeconds = 4.0;
    static constexpr std::size_t maximumBannerBytes = 256;

    SFTPClient(ConnectionBookmark bookmark, std::string secret,
               std::shared_ptr<const HostResolver> resolver = HostResolver::system());

    const ConnectionBookmark& bookmark() const { return m_bookmark; }

    // Connects and reads at most maximumBannerBytes, all within one deadline
    // that also covers name resolution. Reports every failure in the result;
    // throws only OperationCancelled, as soon as stop is requested.
    ProbeResult probeServerBanner(double timeoutSeconds, std::stop_token stop) const;

    std::vector<StorageItem> listDirectory(const std::string& path, std::stop_token stop) const override;
    ByteBuffer download(const std::string& path, std::stop_token stop) const override;
    void upload(const ByteBuffer& data, const std::string& path, const std::optional<std::string>& contentType,
                std::stop_token stop) const override;
    void createDirectory(const std::string& path, std::stop_token stop) const override;
    void deletePath(const std::string& path, std::stop_token stop) const override;
    std::string generatePresignedURL(const std::string& path, std::int64_t expiresIn,
                                     std::stop_token stop) const override;

private:
    // "E:N" with the endpoint and port as stored.
    std::string storedAddress() const;
    std::string diagnosticsText(const ProbeResult& probe) const;
    // Fails with connectionFailed when the host does not answer, otherwise
    // with unsupportedOperation: nothing is ever written over this connection.
    [[noreturn]] void refuseWrite(const std::string& action, std::stop_token stop) const;

    ConnectionBookmark m_bookmark;
    std::string m_secret;
    std::shared_ptr<const HostResolver> m_resolver;
};

} // namespace quillmark
