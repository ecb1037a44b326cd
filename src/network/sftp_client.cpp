/*
 * Probes a host over TCP within one deadline and answers storage operations from the outcome.
 * probeServerBanner fixes the deadline, has a detached thread resolve the name, connects to the
 * addresses in turn and reads the first bytes; listing, download and the refused writes each begin
 * with such a probe. Sockets are non-blocking, so waiting happens in ProbeDeadline::waitFor, which
 * watches a stop signal next to the awaited descriptor. No connection or result is kept between
 * calls.
 */
#include "network/sftp_client.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "storage/unicode_text.hpp"

namespace quillmark {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* timedOutText = "Connection timed out";
constexpr const char* handshakeFileName = "SSH-HANDSHAKE-VERIFIED.txt";

std::string errorText(int error)
{
    return std::system_category().message(error);
}

// Owns one descriptor. Moving leaves -1 behind, which the destructor skips, so the descriptor is
// closed once. The -1 of a failed system call may be passed in and makes the object test false.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_descriptor; }
    explicit operator bool() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

FileDescriptor makeEventDescriptor()
{
    // The counter starts at 0, so poll does not report the event as readable until notify adds to
    // it.
    FileDescriptor descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!descriptor) {
        throw std::system_error(errno, std::system_category());
    }
    return descriptor;
}

// The counter is not read back here, so an event once signalled stays readable for later polls.
void notify(const FileDescriptor& event)
{
    ::eventfd_write(event.get(), 1);
}

// Runs on the thread that requests the stop, so it does no more than wake the poll.
struct SignalOnStop {
    const FileDescriptor* event;
    void operator()() const { notify(*event); }
};

enum class Wait { ready, timedOut };

// The probe's one deadline. Every wait polls the stop signal alongside, so a
// stop request ends the probe at once wherever it is.
class ProbeDeadline {
public:
    // The event is created before the callback is registered, because registration runs the
    // callback at once when stop was already requested. The callback keeps the address of
    // m_stopSignal, so the object must stay where it was built.
    ProbeDeadline(Clock::time_point deadline, std::stop_token stop)
        : m_deadline(deadline), m_stop(std::move(stop)), m_stopSignal(makeEventDescriptor()),
          m_onStop(m_stop, SignalOnStop{&m_stopSignal})
    {
    }

    // Throws OperationCancelled once stop is requested.
    Wait waitFor(int descriptor, short events) const
    {
        for (;;) {
            // Tested before the deadline, so a stop wins when both have come.
            if (m_stop.stop_requested()) {
                throw OperationCancelled();
            }
            const auto now = Clock::now();
            if (now >= m_deadline) {
                return Wait::timedOut;
            }
            // Rounded up: with 0.4 ms left, rounding down would give poll a time-out of 0 and make
            // this loop spin until the deadline. A wait cut to INT_MAX simply goes round again.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - now).count();
            std::array<pollfd, 2> watched{pollfd{descriptor, events, 0}, pollfd{m_stopSignal.get(), POLLIN, 0}};
            const int ready =
                ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(remaining, INT_MAX)));
            // An interrupted poll is no failure; the next round works out the remaining time
            // afresh.
            if (ready < 0 && errno != EINTR) {
                throw std::system_error(errno, std::system_category());
            }
            // Any event counts, including POLLERR and POLLHUP, so a failed connection also ends
            // the wait and the caller learns the cause from its next socket call.
            if (ready > 0 && watched[0].revents != 0 && !m_stop.stop_requested()) {
                return Wait::ready;
            }
        }
    }

private:
    Clock::time_point m_deadline;
    std::stop_token m_stop;
    FileDescriptor m_stopSignal;
    // Declared last: it is removed first, before the descriptor it writes to closes.
    std::stop_callback<SignalOnStop> m_onStop;
};

// Name resolution on a thread of its own, which the probe leaves behind when
// the deadline passes first: a slow name service cannot outlive the time-out.
struct PendingResolution {
    // Signalled once the resolution is stored; the waiting side polls it like a socket.
    FileDescriptor done = makeEventDescriptor();
    std::mutex mutex;
    HostResolver::Resolution resolution;
};

std::optional<HostResolver::Resolution> resolveBefore(const ProbeDeadline& deadline,
                                                      std::shared_ptr<const HostResolver> resolver,
                                                      const std::string& host, std::uint16_t port)
{
    // Shared by both sides, so a thread that finishes after the probe has given up still writes
    // into live memory, and the last holder frees it. The thread takes its own copies of the host,
    // port and resolver pointer for the same reason.
    auto pending = std::make_shared<PendingResolution>();
    std::thread([pending, resolver = std::move(resolver), host, port] {
        HostResolver::Resolution resolution;
        // An exception leaving a thread's function would terminate the process, so failures travel
        // back as text.
        try {
            resolution = resolver->resolve(host, port);
        } catch (const std::exception& error) {
            resolution.failure = error.what();
        } catch (...) {
            resolution.failure = "Name resolution failed";
        }
        {
            // The result is stored and the lock released before the signal, so the woken probe
            // finds it complete.
            const std::lock_guard lock(pending->mutex);
            pending->resolution = std::move(resolution);
        }
        notify(pending->done);
    }).detach();

    if (deadline.waitFor(pending->done.get(), POLLIN) == Wait::timedOut) {
        return std::nullopt;
    }
    const std::lock_guard lock(pending->mutex);
    return std::move(pending->resolution);
}

// When reachable is false, banner carries the reason of the failure instead of the server's text.
struct Outcome {
    bool reachable = false;
    std::optional<std::string> banner;
};

Outcome timedOut()
{
    return {false, timedOutText};
}

// The first bytes as trimmed text; nothing when they are not UTF-8.
std::optional<std::string> bannerText(std::string_view bytes)
{
    if (!isValidUTF8(bytes)) {
        return std::nullopt;
    }
    return trimmingWhitespaceAndNewlines(bytes);
}

Outcome receiveGreeting(const ProbeDeadline& deadline, const FileDescriptor& socket)
{
    // One successful read is taken as the greeting. A banner arriving in several pieces is
    // represented by the piece read first.
    std::array<char, SFTPClient::maximumBannerBytes> buffer{};
    for (;;) {
        if (deadline.waitFor(socket.get(), POLLIN) == Wait::timedOut) {
            return timedOut();
        }
        const auto received = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        // Readiness can turn out to be empty; the wait resumes under the same deadline, not a
        // fresh one.
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        // A server that closes or resets without a word still answered.
        if (received <= 0) {
            return {true, std::nullopt};
        }
        return {true, bannerText(std::string_view(buffer.data(), static_cast<std::size_t>(received)))};
    }
}

// Tries the addresses in order; the first connection established is read.
Outcome exchangeGreeting(const ProbeDeadline& deadline, const HostResolver::Resolution& resolution)
{
    // Holds the reason of the latest failure, so with several dead addresses the last one is
    // reported. The starting text is used when there was no address to try.
    std::string failure = resolution.failure.empty() ? "No address found for the host" : resolution.failure;
    for (const auto& address : resolution.addresses) {
        const FileDescriptor socket(
            ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol));
        if (!socket) {
            failure = errorText(errno);
            continue;
        }
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0) {
            // A non-blocking connect normally reports EINPROGRESS; any other error settles this
            // address at once.
            if (errno != EINPROGRESS) {
                failure = errorText(errno);
                continue;
            }
            if (deadline.waitFor(socket.get(), POLLOUT) == Wait::timedOut) {
                // The deadline is shared, so no time is left for the remaining addresses.
                return timedOut();
            }
            // Becoming writable means only that the attempt has ended. SO_ERROR tells whether it
            // succeeded, with 0 for a connection.
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
            if (error != 0) {
                failure = errorText(error);
                continue;
            }
        }
        return receiveGreeting(deadline, socket);
    }
    return {false, failure};
}

// The upper bound makes the later cast to 16 bits lossless: 70000 becomes 65535.
std::int64_t probedPort(std::int64_t storedPort)
{
    if (storedPort <= 0) {
        return 22;
    }
    return std::min<std::int64_t>(storedPort, 65535);
}

// Zero, negative and NaN values all give no time at all, and the probe then times out at its first
// wait.
Clock::duration timeoutDuration(double seconds)
{
    // Bounded so that no deadline overflows the clock.
    const double bounded = seconds > 0 ? std::min(seconds, 1e9) : 0.0;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

} // namespace

SFTPClient::SFTPClient(ConnectionBookmark bookmark, std::string secret, std::shared_ptr<const HostResolver> resolver)
    : m_bookmark(std::move(bookmark)), m_secret(std::move(secret)), m_resolver(std::move(resolver))
{
}

SFTPClient::ProbeResult SFTPClient::probeServerBanner(double timeoutSeconds, std::stop_token stop) const
{
    // Taken before name resolution, so both the deadline and the latency include it.
    const auto start = Clock::now();
    ProbeResult result;
    result.host = trimmingWhitespaceAndNewlines(m_bookmark.endpoint);
    result.port = probedPort(m_bookmark.port);
    // No probe is made for an empty endpoint: the result says unreachable, with the port filled in
    // and neither a banner nor a latency.
    if (result.host.empty()) {
        return result;
    }
    throwIfStopped(stop);

    Outcome outcome;
    try {
        const ProbeDeadline deadline(start + timeoutDuration(timeoutSeconds), stop);
        const auto resolution =
            resolveBefore(deadline, m_resolver, result.host, static_cast<std::uint16_t>(result.port));
        outcome = resolution ? exchangeGreeting(deadline, *resolution) : timedOut();
    } catch (const std::system_error& error) {
        // Out of descriptors or threads: the host was not reached.
        outcome = {false, error.code().message()};
    }
    result.reachable = outcome.reachable;
    result.banner = std::move(outcome.banner);
    result.latencyMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return result;
}

// The path is ignored, so every folder shows the same single file.
std::vector<StorageItem> SFTPClient::listDirectory(const std::string&, std::stop_token stop) const
{
    const auto probe = probeServerBanner(operationTimeoutSeconds, stop);
    if (!probe.reachable) {
        // For an unreachable host the banner is the reason of the failure; it is absent when the
        // endpoint is empty.
        throw StorageClientError::connectionFailed(
            "Unable to reach SFTP host " + storedAddress() + " (" + probe.banner.value_or("unreachable") +
            "). Verify host/port or switch to an S3/R2/B2/WebDAV/Demo Sandbox bookmark.");
    }
    // The listed size is what a download of the file gives, so a sync does
    // not copy it again for ever. A download probes anew: only a latency of
    // another number of digits changes the size.
    const auto size = diagnosticsText(probe).size();
    return {StorageItem(std::nullopt, handshakeFileName, std::string("/") + handshakeFileName, false, false,
                        static_cast<std::int64_t>(size), Date::now(), probe.banner, std::nullopt)};
}

// Does not fail for an unreachable host: the text then carries the reason in its banner line, such
// as "Banner: Connection timed out".
ByteBuffer SFTPClient::download(const std::string&, std::stop_token stop) const
{
    const auto text = diagnosticsText(probeServerBanner(operationTimeoutSeconds, stop));
    return ByteBuffer(text.begin(), text.end());
}

void SFTPClient::upload(const ByteBuffer&, const std::string&, const std::optional<std::string>&,
                        std::stop_token stop) const
{
    refuseWrite("Cannot upload to", stop);
}

void SFTPClient::createDirectory(const std::string&, std::stop_token stop) const
{
    refuseWrite("Cannot create folders on", stop);
}

void SFTPClient::deletePath(const std::string&, std::stop_token stop) const
{
    refuseWrite("Cannot delete from", stop);
}

// Fails without a probe, since no answer from the host could change the outcome.
std::string SFTPClient::generatePresignedURL(const std::string&, std::int64_t, std::stop_token) const
{
    throw StorageClientError::unsupportedOperation(
        "Presigned URLs are supported for S3-compatible buckets (S3/R2/B2/Spaces/MinIO/Wasabi).");
}

// Shows the stored port, not the probed one: a stored 0 reads "host:0" although port 22 was tried.
std::string SFTPClient::storedAddress() const
{
    return m_bookmark.endpoint + ":" + std::to_string(m_bookmark.port);
}

// listDirectory reports the length of this text as the file's size and download returns its bytes,
// so both must go on using it. The secret is not part of it.
std::string SFTPClient::diagnosticsText(const ProbeResult& probe) const
{
    return "Quillmark SFTP Profile Diagnostics\n"
           "Host: " +
           storedAddress() + "\nUser: " + m_bookmark.accessKeyOrUsername +
           "\nIdentity: " + m_bookmark.identityFilePath.value_or("Keychain Secret") +
           "\nBanner: " + probe.banner.value_or("N/A") + "\nLatency: " + std::to_string(probe.latencyMs) + " ms";
}

// The action begins the message, as in "Cannot delete from SFTP host h:22: ...". The probe comes
// first so that a dead host is reported as a connection failure, not as an unsupported operation.
// Both ways throw, as [[noreturn]] demands.
void SFTPClient::refuseWrite(const std::string& action, std::stop_token stop) const
{
    if (!probeServerBanner(operationTimeoutSeconds, stop).reachable) {
        throw StorageClientError::connectionFailed("SFTP host " + storedAddress() + " is unreachable.");
    }
    throw StorageClientError::unsupportedOperation(action + " SFTP host " + storedAddress() +
                                                   ": the SFTP connection only checks reachability.");
}

} // namespace quillmark
