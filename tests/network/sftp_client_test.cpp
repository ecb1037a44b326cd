/*
 * Drives the SFTP client against a real sshd, scripted TCP servers on the loopback address, and
 * resolvers that answer from memory or stall. Apart from presigned links, the client's operations
 * begin with a probe that resolves the host, connects and reads the server's first bytes. The
 * tests follow that one result to the places where it surfaces: the probe's own return value, a
 * single listed file, a diagnostics text and the error messages. A direct probe is given its time
 * limit, while the other operations end after four seconds. The last test checks that the factory
 * builds this client.
 */
#include "network/sftp_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "network/storage_engine.hpp"
#include "storage/demo_sandbox_store.hpp"
#include "storage/keychain_service.hpp"
#include "storage/operation_cancelled.hpp"
#include "storage/storage_client_error.hpp"
#include "support/bookmark_builder.hpp"
#include "support/error_of.hpp"
#include "support/scripted_tcp_server.hpp"
#include "support/services.hpp"

namespace quillmark {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using test::ClosedTcpPort;
using test::errorOf;
using test::ScriptedTcpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// On failure the banner field carries the reason instead of a greeting, so reachable has to be
// read before the banner is trusted as server text. This is the reason given when the deadline
// passes.
constexpr const char* timedOut = "Connection timed out";

// The port is a signed 64-bit number so that tests can store values no socket accepts, such as -7
// or 70000.
ConnectionBookmark sftpBookmark(std::string endpoint, std::int64_t port)
{
    return test::BookmarkBuilder(StorageProtocol::sftp)
        .name("Build box")
        .endpoint(std::move(endpoint))
        .port(port)
        .user("deploy");
}

std::string text(const ByteBuffer& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The cast rounds down to whole milliseconds, so a result of 4000 means that at least four full
// seconds went by. The steady clock is not moved by changes to the system time.
milliseconds since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// The address must be built from the endpoint and port as stored in the bookmark, not from the
// trimmed host and adjusted port that the probe uses.
std::string unreachableListingText(const std::string& address, const std::string& reason)
{
    return "Unable to reach SFTP host " + address + " (" + reason +
           "). Verify host/port or switch to an S3/R2/B2/WebDAV/Demo Sandbox bookmark.";
}

// Port and address go in as network byte order, as the socket calls expect. The IPv4 structure is
// copied bytewise into the general storage, and length says how much of that storage is in use.
HostResolver::Address loopback(std::uint16_t port)
{
    HostResolver::Address address;
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    ipv4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.family = AF_INET;
    address.length = sizeof ipv4;
    std::memcpy(&address.storage, &ipv4, sizeof ipv4);
    return address;
}

// Stands in for the name service: answers at once with what it was given and
// remembers what it was asked.
class ScriptedResolver final : public HostResolver {
public:
    explicit ScriptedResolver(Resolution answer) : m_answer(std::move(answer)) {}

    Resolution resolve(const std::string& host, std::uint16_t port) const override
    {
        // A lookup that the client can abandon at its deadline has to run beside the waiting
        // probe, so the record of questions is guarded by a lock. It is mutable because resolve is
        // const.
        const std::lock_guard lock(m_mutex);
        m_asked.emplace_back(host, port);
        return m_answer;
    }

    // Returns a copy made under the lock, so the caller can inspect it without holding anything.
    std::vector<std::pair<std::string, std::uint16_t>> asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    // Set in the constructor and not changed afterwards.
    Resolution m_answer;
    mutable std::mutex m_mutex;
    mutable std::vector<std::pair<std::string, std::uint16_t>> m_asked;
};

// A name service that does not answer until released, like a name server
// that never replies.
class StalledResolver final : public HostResolver {
public:
    Resolution resolve(const std::string&, std::uint16_t) const override
    {
        std::unique_lock lock(m_mutex);
        // The condition covers wake-ups without cause and a release that came before the wait
        // began. Neither a deadline nor a stop request ends this wait, which is what forces the
        // client to give up by itself.
        m_released.wait(lock, [this] { return m_release; });
        return {{}, "released"};
    }

    // The flag stays set, so later lookups return at once. Several lookups may be waiting when one
    // resolver served several operations, hence the wake-up for all of them.
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    bool m_release = false;
};

// Runs `operation` and requests a stop after `delay`; returns how long the
// operation took to give up, failing the test if it did not throw OperationCancelled.
milliseconds cancelledAfter(milliseconds delay, const std::function<void(std::stop_token)>& operation)
{
    // Declared before the thread that refers to it, so that it is destroyed after that thread has
    // been joined.
    std::stop_source source;
    // The clock starts before the delay, so the returned time includes it: with a delay of 100 ms
    // and a limit of 1000 ms, the operation has about 900 ms to react. Joining the stopper thread
    // comes after the result is computed and is not counted.
    const auto start = Clock::now();
    std::jthread stopper([&source, delay] {
        std::this_thread::sleep_for(delay);
        source.request_stop();
    });
    EXPECT_THROW(operation(source.get_token()), OperationCancelled);
    return since(start);
}

// The client's operations in one table, for cases that hold for all of them.
struct Operation {
    // Used as the trace label and also as the key into the table of refusal texts, so the two
    // spellings must agree.
    const char* name;
    std::function<void(const SFTPClient&, std::stop_token)> run;
};

// Built once, on the first call, and shared by the refusal, closed-port and cancellation tests. An
// operation added here is covered by all three, but it also needs a text in the refusals map,
// whose at() throws for an unknown name.
const std::vector<Operation>& writeOperations()
{
    static const std::vector<Operation> operations{
        {"upload",
         [](const SFTPClient& client, std::stop_token stop) {
             client.upload(ByteBuffer{'h', 'i'}, "/notes.txt", "text/plain", stop);
         }},
        {"createDirectory",
         [](const SFTPClient& client, std::stop_token stop) { client.createDirectory("/new folder/", stop); }},
        {"deletePath", [](const SFTPClient& client, std::stop_token stop) { client.deletePath("/notes.txt", stop); }},
    };
    return operations;
}

// --- Against OpenSSH's sshd ---

class SFTPClientSshdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the values are read, because stoll throws when the text holds no
        // number.
        QM_REQUIRE_SERVICE("QM_SSH_PORT");
        host = test::environment("QM_SSH_HOST");
        port = std::stoll(test::environment("QM_SSH_PORT"));
    }

    // Makes a new client on each call, so tests that need several operations on one client keep
    // the result. The secret must not show up in the results: the diagnostics name its source, not
    // its value.
    SFTPClient client(std::optional<std::string> identityFile = std::nullopt) const
    {
        auto bookmark = sftpBookmark(host, port);
        bookmark.identityFilePath = std::move(identityFile);
        return SFTPClient(bookmark, "unused secret");
    }

    std::string host;
    std::int64_t port = 0;
};

TEST_F(SFTPClientSshdTest, ProbeReadsTheServerBanner)
{
    const auto result = client().probeServerBanner(4, {});
    EXPECT_TRUE(result.reachable);
    EXPECT_EQ(result.host, host);
    EXPECT_EQ(result.port, port);
    ASSERT_TRUE(result.banner.has_value());
    EXPECT_THAT(*result.banner, StartsWith("SSH-2.0-OpenSSH_"));
    // The SSH greeting ends with a line break, which must be gone from the result.
    EXPECT_EQ(result.banner->find_first_of("\r\n"), std::string::npos);
    EXPECT_GE(result.latencyMs, 0);
    EXPECT_LT(result.latencyMs, 4000);
}

// The size a listing gives for the handshake file, given what a download of
// it gave: the same text but for the latency, which the download measured
// anew and may have one digit more or less.
::testing::Matcher<std::int64_t> listedSizeOf(const std::string& downloaded)
{
    // Searched from the end because the banner stands earlier in the text and its content is up to
    // the server.
    const auto latency = downloaded.rfind("\nLatency: ");
    if (latency == std::string::npos) {
        // A text length cannot be -1, so a missing latency line makes the caller's assertion fail.
        return ::testing::Eq(-1);
    }
    const auto digitsStart = latency + std::string_view("\nLatency: ").size();
    const auto digits = downloaded.find(' ', digitsStart) - digitsStart;
    // For a text of 200 bytes with a two-digit latency this is 198, and the accepted sizes are 199
    // to 202. That allows one to four digits, or 0 to 9999 ms, which leaves room beyond the
    // four-second deadline.
    const auto withoutDigits = static_cast<std::int64_t>(downloaded.size() - digits);
    return ::testing::AllOf(::testing::Ge(withoutDigits + 1), ::testing::Le(withoutDigits + 4));
}

TEST_F(SFTPClientSshdTest, ListingAnyFolderShowsTheHandshakeFile)
{
    const auto sftp = client();
    const auto banner = sftp.probeServerBanner(4, {}).banner.value();
    // The path does not affect the result: with or without a closing slash, and even when
    // relative, the same single file at the root is listed.
    for (const std::string path : {"/", "/var/www/", "/var/www", "relative/path"}) {
        SCOPED_TRACE(path);
        // The file's date is the moment of the listing, so it must lie between this reading and
        // one taken afterwards.
        const auto before = Date::now();
        const auto items = sftp.listDirectory(path, {});
        ASSERT_EQ(items.size(), 1u);
        const auto& item = items.front();
        EXPECT_EQ(item.name(), "SSH-HANDSHAKE-VERIFIED.txt");
        EXPECT_EQ(item.path(), "/SSH-HANDSHAKE-VERIFIED.txt");
        EXPECT_EQ(item.id(), item.path());
        EXPECT_FALSE(item.isDirectory());
        EXPECT_FALSE(item.isParentDirectory());
        EXPECT_THAT(item.size(), listedSizeOf(text(sftp.download(item.path(), {}))));
        // The etag field carries the server's banner, fetched again by the listing's own probe.
        EXPECT_EQ(item.etag(), banner);
        EXPECT_EQ(item.contentType(), std::nullopt);
        ASSERT_TRUE(item.modifiedAt().has_value());
        EXPECT_GE(*item.modifiedAt(), before);
        EXPECT_LE(*item.modifiedAt(), Date::now());
    }
}

TEST_F(SFTPClientSshdTest, DownloadGivesTheDiagnosticsText)
{
    const auto address = host + ":" + std::to_string(port);
    const auto banner = client().probeServerBanner(4, {}).banner.value();
    // Without an identity file the text names the keychain as the source. A path is printed as
    // stored, with its tilde unexpanded.
    const struct {
        std::optional<std::string> identityFile;
        std::string identityLine;
    } cases[] = {
        {std::nullopt, "Identity: Keychain Secret"},
        {"~/.ssh/id_ed25519", "Identity: ~/.ssh/id_ed25519"},
    };
    for (const auto& [identityFile, identityLine] : cases) {
        const auto diagnostics = text(client(identityFile).download("/SSH-HANDSHAKE-VERIFIED.txt", {}));
        const auto latencyLine = diagnostics.rfind("\nLatency: ");
        ASSERT_NE(latencyLine, std::string::npos) << diagnostics;
        // Everything before the latency is compared exactly. The latency differs from run to run,
        // so only its form is checked.
        EXPECT_EQ(diagnostics.substr(0, latencyLine), "Quillmark SFTP Profile Diagnostics\nHost: " + address +
                                                          "\nUser: deploy\n" + identityLine + "\nBanner: " + banner);
        EXPECT_TRUE(std::regex_match(diagnostics.substr(latencyLine), std::regex("\nLatency: [0-9]+ ms")))
            << diagnostics;
    }
}

TEST_F(SFTPClientSshdTest, WritesAreRefusedBecauseNothingCanBeStored)
{
    const auto sftp = client();
    const auto address = host + ":" + std::to_string(port);
    // These texts appear once the probe has succeeded. On a closed port the same operations fail
    // with connectionFailed instead, so the error kind tells a dead host from an operation that
    // cannot be done.
    const std::map<std::string, std::string> refusals{
        {"upload", "Cannot upload to SFTP host " + address + ": the SFTP connection only checks reachability."},
        {"createDirectory",
         "Cannot create folders on SFTP host " + address + ": the SFTP connection only checks reachability."},
        {"deletePath", "Cannot delete from SFTP host " + address + ": the SFTP connection only checks reachability."},
    };
    for (const auto& operation : writeOperations()) {
        SCOPED_TRACE(operation.name);
        const auto error = errorOf([&] { operation.run(sftp, {}); });
        EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
        EXPECT_EQ(error.errorDescription(), refusals.at(operation.name));
    }
}

TEST_F(SFTPClientSshdTest, OperationsOfOneClientRunAtTheSameTime)
{
    const auto sftp = client();
    std::vector<std::future<std::size_t>> listings;
    for (int i = 0; i < 6; ++i) {
        // The async policy forces a thread for each listing; the default policy could put them off
        // and run them one after another. The futures wait for their threads when destroyed, and
        // they go before the client does.
        listings.push_back(std::async(std::launch::async, [&sftp] { return sftp.listDirectory("/", {}).size(); }));
    }
    for (auto& listing : listings) {
        // Rethrows whatever the listing threw, so an error in a thread fails the test.
        EXPECT_EQ(listing.get(), 1u);
    }
}

TEST_F(SFTPClientSshdTest, HostNamesAreResolvedByTheSystem)
{
    // The next line reaches the same server under the name localhost, which works only if the
    // service is on this machine's loopback address.
    ASSERT_EQ(host, "127.0.0.1");
    const auto result = SFTPClient(sftpBookmark("localhost", port), "").probeServerBanner(4, {});
    EXPECT_TRUE(result.reachable) << result.banner.value_or("");
    EXPECT_THAT(result.banner.value_or(""), StartsWith("SSH-2.0-"));
}

// --- Against scripted local peers ---

TEST(SFTPClientTest, TheBannerIsTheFirstBytesAsTrimmedUTF8)
{
    // The read stops at 256 bytes and the text is checked after that: 255 letters and a two-byte
    // character make 257 bytes, so the cut leaves half a character and no banner. Trimming covers
    // Unicode spaces such as the no-break space and the line separator. White space alone gives an
    // empty banner, while closing without a byte gives none.
    const struct {
        const char* name;
        std::string greeting;
        std::optional<std::string> banner;
    } cases[] = {
        {"line break removed", "SSH-2.0-Test_1.0\r\n", "SSH-2.0-Test_1.0"},
        {"unicode spaces removed", " \t\xC2\xA0SSH-2.0-Caf\xC3\xA9\xE2\x80\xA8\r\n", "SSH-2.0-Caf\xC3\xA9"},
        {"not UTF-8", "SSH-2.0-\xFF\xFE\r\n", std::nullopt},
        {"at most 256 bytes", std::string(300, 'A'), std::string(256, 'A')},
        {"a sequence cut at 256 bytes is not UTF-8", std::string(255, 'A') + "\xC3\xA9", std::nullopt},
        {"only white space", "\r\n", ""},
        {"nothing before closing", "", std::nullopt},
    };
    for (const auto& [name, greeting, banner] : cases) {
        SCOPED_TRACE(name);
        // One server greets three connections in each case: the probe, the listing and the
        // download.
        ScriptedTcpServer server({greeting});
        const SFTPClient client(sftpBookmark("127.0.0.1", server.port()), "");
        const auto result = client.probeServerBanner(4, {});
        // Being reachable depends on the connection, not on a usable banner, so this holds even
        // for rows without one.
        EXPECT_TRUE(result.reachable);
        EXPECT_EQ(result.banner, banner);

        const auto items = client.listDirectory("/", {});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].etag(), banner);
        EXPECT_THAT(items[0].size(), listedSizeOf(text(client.download("/", {}))));
    }
}

TEST(SFTPClientTest, ASilentServerTimesOut)
{
    auto server = ScriptedTcpServer::silent();
    const SFTPClient client(sftpBookmark("127.0.0.1", server.port()), "");
    const auto result = client.probeServerBanner(0.5, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.banner, timedOut);
    // The lower limit shows that the probe used its whole half second; the upper one leaves room
    // for a slow machine.
    EXPECT_GE(result.latencyMs, 500);
    EXPECT_LT(result.latencyMs, 2000);
    // The connection is given up when the probe ends.
    EXPECT_TRUE(server.waitForPeerCloses(1, milliseconds(2000)));
}

TEST(SFTPClientTest, OperationsOnASilentServerEndAtTheFourSecondDeadline)
{
    auto server = ScriptedTcpServer::silent();
    const auto bookmark = sftpBookmark("127.0.0.1", server.port());
    const SFTPClient client(bookmark, "");

    auto start = Clock::now();
    const auto error = errorOf([&] { client.listDirectory("/", {}); });
    const auto elapsed = since(start);
    EXPECT_EQ(error.kind(), StorageClientError::Kind::connectionFailed);
    EXPECT_EQ(error.errorDescription(), unreachableListingText("127.0.0.1:" + std::to_string(server.port()), timedOut));
    EXPECT_GE(elapsed, milliseconds(4000));
    EXPECT_LT(elapsed, milliseconds(5500));

    start = Clock::now();
    // Unlike the listing, a download does not throw for an unreachable host: the failure becomes
    // part of the returned text.
    const auto diagnostics = text(client.download("/anything", {}));
    EXPECT_GE(since(start), milliseconds(4000));
    // The 4 is the first digit of a latency from 4000 to 4999 ms.
    EXPECT_THAT(diagnostics, HasSubstr("\nBanner: Connection timed out\nLatency: 4"));
}

TEST(SFTPClientTest, ABannerAfterTheDeadlineIsNotRead)
{
    // The server waits 1500 ms before it writes, but the probe gives up after 200 ms. The wait of
    // 1000 ms below therefore ends before the greeting is due.
    ScriptedTcpServer server({"SSH-2.0-TooLate\r\n", milliseconds(1500), true});
    const SFTPClient client(sftpBookmark("127.0.0.1", server.port()), "");
    const auto result = client.probeServerBanner(0.2, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.banner, timedOut);
    // The probe closed its connection before the server got to write.
    ASSERT_TRUE(server.waitForPeerCloses(1, milliseconds(1000)));
    EXPECT_EQ(server.closedBeforeGreeting(), 1);
}

TEST(SFTPClientTest, AClosedPortFailsAtOnceWithTheSocketsText)
{
    const ClosedTcpPort closed;
    const auto address = "127.0.0.1:" + std::to_string(closed.port());
    const SFTPClient client(sftpBookmark("127.0.0.1", closed.port()), "");

    const auto result = client.probeServerBanner(4, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.banner, "Connection refused");
    // A refusal is reported straight away instead of using up the four seconds.
    EXPECT_LT(result.latencyMs, 1000);

    const auto listing = errorOf([&] { client.listDirectory("/", {}); });
    EXPECT_EQ(listing.kind(), StorageClientError::Kind::connectionFailed);
    EXPECT_EQ(listing.errorDescription(), unreachableListingText(address, "Connection refused"));

    // With the host unreachable, the three write operations give the same text, which does not
    // mention the operation.
    for (const auto& operation : writeOperations()) {
        SCOPED_TRACE(operation.name);
        const auto error = errorOf([&] { operation.run(client, {}); });
        EXPECT_EQ(error.kind(), StorageClientError::Kind::connectionFailed);
        EXPECT_EQ(error.errorDescription(), "SFTP host " + address + " is unreachable.");
    }

    EXPECT_THAT(text(client.download("/x", {})), HasSubstr("\nBanner: Connection refused\nLatency: "));
}

TEST(SFTPClientTest, TheNextAddressIsTriedWhenOneRefuses)
{
    const ClosedTcpPort closed;
    ScriptedTcpServer server({"SSH-2.0-Second\r\n"});
    // The connection goes to the ports inside these addresses, so the name and port 22 in the
    // bookmark are just what the resolver is asked for.
    const auto resolver = std::make_shared<ScriptedResolver>(
        HostResolver::Resolution{{loopback(closed.port()), loopback(server.port())}, ""});
    const auto result = SFTPClient(sftpBookmark("build.example", 22), "", resolver).probeServerBanner(4, {});
    EXPECT_TRUE(result.reachable);
    EXPECT_EQ(result.banner, "SSH-2.0-Second");
}

// --- Name resolution ---

TEST(SFTPClientTest, AHostThatDoesNotResolveInTimeEndsAtTheDeadline)
{
    const auto resolver = std::make_shared<StalledResolver>();
    const SFTPClient client(sftpBookmark("stalled.example", 22), "", resolver);

    // The limit covers the name lookup too, not just connecting and reading.
    const auto result = client.probeServerBanner(0.3, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.banner, timedOut);
    EXPECT_GE(result.latencyMs, 300);
    EXPECT_LT(result.latencyMs, 1500);

    const auto start = Clock::now();
    const auto error = errorOf([&] { client.listDirectory("/", {}); });
    const auto elapsed = since(start);
    EXPECT_EQ(error.errorDescription(), unreachableListingText("stalled.example:22", timedOut));
    EXPECT_GE(elapsed, milliseconds(4000));
    EXPECT_LT(elapsed, milliseconds(5500));
    // Two lookups may still be waiting, one from each operation above. Without this they would
    // have nothing to wake them.
    resolver->release();
}

TEST(SFTPClientTest, AResolverFailureIsTheBanner)
{
    // No addresses and a text: the text is passed on unchanged as the reason.
    const auto resolver = std::make_shared<ScriptedResolver>(HostResolver::Resolution{{}, "Name or service not known"});
    const SFTPClient client(sftpBookmark("nowhere.invalid", 2222), "", resolver);
    const auto result = client.probeServerBanner(4, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_EQ(result.banner, "Name or service not known");
    EXPECT_EQ(errorOf([&] { client.listDirectory("/", {}); }).errorDescription(),
              unreachableListingText("nowhere.invalid:2222", "Name or service not known"));
}

TEST(SFTPClientTest, ANameTheSystemCannotResolveIsUnreachable)
{
    // Fails at once without a name server and with NXDOMAIN where there is one;
    // either way it never outlasts the deadline.
    const SFTPClient client(sftpBookmark("quillmark-probe.invalid", 22), "");
    const auto result = client.probeServerBanner(2, {});
    EXPECT_FALSE(result.reachable);
    EXPECT_FALSE(result.banner.value_or("").empty());
    EXPECT_LT(result.latencyMs, 2500);
}

TEST(SFTPClientTest, PortsOutsideTheRangeAreBroughtIntoIt)
{
    // Ports below 1 become 22 and ports above 65535 become 65535. Cutting 70000 down to 16 bits
    // would have given 4464, a different port that looks valid.
    const struct {
        std::int64_t stored;
        std::uint16_t probed;
    } cases[] = {{0, 22}, {-7, 22}, {1, 1}, {2222, 2222}, {65535, 65535}, {65536, 65535}, {70000, 65535}};
    for (const auto& [stored, probed] : cases) {
        SCOPED_TRACE(stored);
        const auto resolver = std::make_shared<ScriptedResolver>(HostResolver::Resolution{{}, "no such host"});
        const SFTPClient client(sftpBookmark("host.example", stored), "", resolver);
        EXPECT_EQ(client.probeServerBanner(4, {}).port, probed);
        // Messages keep the stored number so that users recognise their own setting: -7 is shown
        // as host.example:-7 although port 22 is probed.
        const auto stored_address = "host.example:" + std::to_string(stored);
        EXPECT_EQ(errorOf([&] { client.listDirectory("/", {}); }).errorDescription(),
                  unreachableListingText(stored_address, "no such host"));
        EXPECT_EQ(errorOf([&] { client.upload({}, "/a", std::nullopt, {}); }).errorDescription(),
                  "SFTP host " + stored_address + " is unreachable.");
        EXPECT_THAT(text(client.download("/a", {})), HasSubstr("\nHost: " + stored_address + "\n"));
        const auto asked = resolver->asked();
        // The probe, listing, upload and download above each look the name up once. The probe ran
        // first, so its question is at index 0.
        ASSERT_EQ(asked.size(), 4u);
        EXPECT_EQ(asked[0], std::make_pair(std::string("host.example"), probed));
    }
}

TEST(SFTPClientTest, ABlankEndpointReturnsAtOnce)
{
    // The last endpoint ends in an ideographic space, which counts as blank too.
    for (const std::string endpoint : {"", "   ", " \t\n\xE3\x80\x80"}) {
        SCOPED_TRACE(endpoint);
        const auto resolver = std::make_shared<ScriptedResolver>(HostResolver::Resolution{});
        const SFTPClient client(sftpBookmark(endpoint, 0), "", resolver);
        // The whole result is compared: the host is trimmed to nothing, port 0 still becomes 22,
        // and no time is measured because nothing was tried.
        EXPECT_EQ(client.probeServerBanner(4, {}), (SFTPClient::ProbeResult{false, "", 22, std::nullopt, 0}));
        // Without a reason in the banner, the listing error says "unreachable", while the
        // diagnostics text says "N/A".
        EXPECT_EQ(errorOf([&] { client.listDirectory("/", {}); }).errorDescription(),
                  unreachableListingText(endpoint + ":0", "unreachable"));
        EXPECT_EQ(text(client.download("/", {})), "Quillmark SFTP Profile Diagnostics\nHost: " + endpoint +
                                                      ":0\nUser: deploy\nIdentity: Keychain Secret\nBanner: "
                                                      "N/A\nLatency: 0 ms");
        EXPECT_TRUE(resolver->asked().empty());
    }
}

TEST(SFTPClientTest, TheEndpointIsTrimmedForTheProbeOnly)
{
    ScriptedTcpServer server({"SSH-2.0-Trimmed\r\n"});
    // The space and the line break are removed for connecting but stay in the diagnostics, where
    // the port ends up on a line of its own.
    const auto endpoint = " 127.0.0.1\n";
    const SFTPClient client(sftpBookmark(endpoint, server.port()), "");
    const auto result = client.probeServerBanner(4, {});
    EXPECT_TRUE(result.reachable);
    EXPECT_EQ(result.host, "127.0.0.1");
    EXPECT_THAT(text(client.download("/", {})),
                HasSubstr("\nHost: " + std::string(endpoint) + ":" + std::to_string(server.port()) + "\n"));
}

TEST(SFTPClientTest, PresignedLinksAreRefusedWithoutAProbe)
{
    const auto resolver = std::make_shared<ScriptedResolver>(HostResolver::Resolution{});
    const SFTPClient client(sftpBookmark("host.example", 22), "", resolver);
    // The write operations probe before refusing; this one refuses first, as the resolver's empty
    // record shows.
    const auto error = errorOf([&] { client.generatePresignedURL("/file.txt", 3600, {}); });
    EXPECT_EQ(error.kind(), StorageClientError::Kind::unsupportedOperation);
    EXPECT_EQ(error.errorDescription(),
              "Presigned URLs are supported for S3-compatible buckets (S3/R2/B2/Spaces/MinIO/Wasabi).");
    EXPECT_TRUE(resolver->asked().empty());
}

// --- Stop requests ---

TEST(SFTPClientTest, AStopRequestEndsTheProbePromptly)
{
    // The probe can block in two places, and both are tried: here while waiting for the server's
    // bytes, further down while waiting for the resolver. The limit of one second is far below the
    // four-second deadline, so a timeout cannot pass for a reaction to the stop.
    auto server = ScriptedTcpServer::silent();
    const SFTPClient waiting(sftpBookmark("127.0.0.1", server.port()), "");
    EXPECT_LT(cancelledAfter(milliseconds(100), [&](std::stop_token stop) { waiting.probeServerBanner(4, stop); }),
              milliseconds(1000));

    const auto resolver = std::make_shared<StalledResolver>();
    const SFTPClient resolving(sftpBookmark("stalled.example", 22), "", resolver);
    EXPECT_LT(cancelledAfter(milliseconds(100), [&](std::stop_token stop) { resolving.listDirectory("/", stop); }),
              milliseconds(1000));
    resolver->release();
}

TEST(SFTPClientTest, EveryProbingOperationPassesCancellationOn)
{
    // This server would answer, so an operation that ignored the token would return a result or
    // refuse as unsupported. Cancellation must come out as its own exception and not as an
    // unreachable host or a diagnostics text.
    ScriptedTcpServer server({"SSH-2.0-Never\r\n"});
    const SFTPClient client(sftpBookmark("127.0.0.1", server.port()), "");
    std::stop_source source;
    source.request_stop();
    const auto stop = source.get_token();
    EXPECT_THROW(client.probeServerBanner(4, stop), OperationCancelled);
    EXPECT_THROW(client.listDirectory("/", stop), OperationCancelled);
    EXPECT_THROW(client.download("/", stop), OperationCancelled);
    for (const auto& operation : writeOperations()) {
        SCOPED_TRACE(operation.name);
        EXPECT_THROW(operation.run(client, stop), OperationCancelled);
    }
}

// --- The factory ---

// Counts the keychain reads: the client never hands its secret out.
class CountingKeychain : public KeychainService {
public:
    CountingKeychain() : KeychainService("com.quillmark.tests.counting") {}
    std::optional<std::string> loadSecret(const Uuid& bookmarkID) const override
    {
        readFor.push_back(bookmarkID);
        return "hunter2";
    }
    // Holds one entry for each read, in order. It is mutable because loadSecret is const.
    mutable std::vector<Uuid> readFor;
};

TEST(SFTPClientFactoryTest, MakesAnSFTPClientWithTheSecretReadAnewEachTime)
{
    const CountingKeychain keychain;
    DemoSandboxStore demoStore({});
    auto bookmark = sftpBookmark("host.example", 2222);
    // A fresh identifier ties the recorded reads to this bookmark.
    bookmark.id = Uuid::generate();
    for (int made = 1; made <= 2; ++made) {
        const auto client = StorageEngine::makeClient(bookmark, keychain, demoStore);
        // The pointer form of the cast gives null for another client type, and the assertion below
        // stops the test before that null is used.
        const auto* sftp = dynamic_cast<const SFTPClient*>(client.get());
        ASSERT_NE(sftp, nullptr);
        EXPECT_EQ(sftp->bookmark(), bookmark);
        // After the second round the record must be the same identifier twice. A secret kept from
        // the first round would leave one entry, and reading it twice per client would already
        // give two in the first.
        EXPECT_EQ(keychain.readFor, std::vector<Uuid>(static_cast<std::size_t>(made), bookmark.id));
    }
}

} // namespace
} // namespace quillmark
