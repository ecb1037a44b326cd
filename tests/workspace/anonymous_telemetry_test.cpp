#include "workspace/anonymous_telemetry.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>

#include "support/http_test_server.hpp"
#include "support/qt_event_loop.hpp"
#include "support/temporary_folder.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Event = AnonymousTelemetry::Event;

#if defined(Q_OS_LINUX)
constexpr const char* platform = "Linux";
#elif defined(Q_OS_MACOS)
constexpr const char* platform = "macOS";
#endif

class AnonymousTelemetryTest : public ::testing::Test {
protected:
    AnonymousTelemetryTest()
    {
        settings.setValue(AnonymousTelemetry::endpointKey, server.url("/api/event"));
        server.setReply({200, "{}"});
    }

    std::unique_ptr<AnonymousTelemetry> makeTelemetry()
    {
        return std::make_unique<AnonymousTelemetry>(settings, BundleInfo{"2.4.1", "77"});
    }

    // The events the server received, in the order they arrived.
    std::vector<std::string> receivedEvents() const
    {
        std::vector<std::string> events;
        for (const auto& request : server.requests()) {
            events.push_back(Json::parse(request.body.toStdString()).value("event", ""));
        }
        return events;
    }

    // Sends a marker while enabled and waits for it: anything tracked before it
    // would have been queued before it.
    void expectOnlyTheMarkerArrives(AnonymousTelemetry& telemetry)
    {
        telemetry.track(Event::syncExecuted());
        ASSERT_TRUE(server.waitForRequests(1, 5s));
        test::processEventsFor(300ms);
        EXPECT_EQ(receivedEvents(), std::vector<std::string>{"sync_executed"});
    }

    test::HttpTestServer server;
    test::TemporaryFolder folder;
    QSettings settings{QString::fromStdString((folder.path() / "settings.ini").string()), QSettings::IniFormat};
};

// Sets an environment variable for the life of the guard.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
    ~EnvironmentVariable() { unsetenv(m_name); }

private:
    const char* m_name;
};

TEST_F(AnonymousTelemetryTest, EventBodies)
{
    struct Case {
        Event event;
        Json body;
    };
    const auto expected = [](const char* event, const char* protocol = nullptr) {
        Json body = {{"app", "quillmark"}, {"version", "2.4.1"}, {"event", event}, {"os", platform}};
        if (protocol != nullptr) {
            body["protocol"] = protocol;
        }
        return body;
    };
    const Case cases[] = {
        {Event::launch(), expected("launch")},
        {Event::syncExecuted(), expected("sync_executed")},
        {Event::transferCompleted("R2"), expected("transfer_completed", "r2")},
        {Event::transferCompleted("s3"), expected("transfer_completed", "s3")},
        {Event::transferCompleted("B2"), expected("transfer_completed", "b2")},
        {Event::transferCompleted("Spaces"), expected("transfer_completed", "spaces")},
        {Event::transferCompleted("MinIO"), expected("transfer_completed", "minio")},
        {Event::transferCompleted("WASABI"), expected("transfer_completed", "wasabi")},
        {Event::transferCompleted("WebDAV"), expected("transfer_completed", "webdav")},
        {Event::transferCompleted("SFTP"), expected("transfer_completed", "sftp")},
        {Event::transferCompleted("Local"), expected("transfer_completed", "local")},
        {Event::transferCompleted("demo"), expected("transfer_completed", "demo")},
        // Anything else goes without the "protocol" key.
        {Event::transferCompleted("Cloudflare R2"), expected("transfer_completed")},
        {Event::transferCompleted("Demo Sandbox"), expected("transfer_completed")},
        {Event::transferCompleted(" s3"), expected("transfer_completed")},
        {Event::transferCompleted(""), expected("transfer_completed")},
    };
    const auto telemetry = makeTelemetry();
    std::size_t count = 0;
    for (const auto& c : cases) {
        telemetry->track(c.event);
        ASSERT_TRUE(server.waitForRequests(++count, 5s)) << c.body.dump();
        const auto& request = server.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/event");
        EXPECT_EQ(request.header("content-type"), "application/json");
        // Compact JSON; the key order is not part of the format.
        EXPECT_FALSE(request.body.contains(' ') || request.body.contains('\n')) << request.body.toStdString();
        EXPECT_EQ(nlohmann::json::parse(request.body.toStdString()), nlohmann::json::parse(c.body.dump()))
            << request.body.toStdString();
    }
}

TEST_F(AnonymousTelemetryTest, TheSwitchAndItsStoredValue)
{
    // Never written: on.
    auto telemetry = makeTelemetry();
    EXPECT_TRUE(telemetry->isEnabled());
    EXPECT_FALSE(settings.contains(AnonymousTelemetry::telemetryEnabledKey));

    QSignalSpy changed(telemetry.get(), &AnonymousTelemetry::isEnabledChanged);
    telemetry->setIsEnabled(false);
    EXPECT_FALSE(telemetry->isEnabled());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.value(AnonymousTelemetry::telemetryEnabledKey), QVariant(false));

    // Writing the same value stores it again but notifies nobody.
    settings.remove(AnonymousTelemetry::telemetryEnabledKey);
    telemetry->setIsEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(settings.contains(AnonymousTelemetry::telemetryEnabledKey));

    // Every later start reads the stored choice.
    telemetry.reset();
    settings.sync();
    {
        QSettings reopened(settings.fileName(), QSettings::IniFormat);
        EXPECT_FALSE(AnonymousTelemetry(reopened).isEnabled());
        AnonymousTelemetry(reopened).setIsEnabled(true);
    }
    settings.sync();
    EXPECT_TRUE(makeTelemetry()->isEnabled());
}

TEST_F(AnonymousTelemetryTest, NothingIsSentWhileOff)
{
    settings.setValue(AnonymousTelemetry::telemetryEnabledKey, false);
    const auto telemetry = makeTelemetry();
    ASSERT_FALSE(telemetry->isEnabled());
    telemetry->track(Event::launch());
    telemetry->track(Event::transferCompleted("s3"));
    EXPECT_FALSE(server.waitForRequests(1, 300ms));

    telemetry->setIsEnabled(true);
    expectOnlyTheMarkerArrives(*telemetry);
}

TEST_F(AnonymousTelemetryTest, NothingIsSentUnderTheTestRunner)
{
    const auto telemetry = makeTelemetry();
    {
        const EnvironmentVariable runner("XCTestConfigurationFilePath", "/tmp/run.xctestconfiguration");
        telemetry->track(Event::launch());
        EXPECT_FALSE(server.waitForRequests(1, 300ms));
    }
    expectOnlyTheMarkerArrives(*telemetry);
}

TEST_F(AnonymousTelemetryTest, AnEndpointThatIsNotAWebURLIsNeverContacted)
{
    const auto telemetry = makeTelemetry();
    EXPECT_EQ(telemetry->endpoint(), QUrl(server.url("/api/event")));
    for (const char* address : {"ftp://127.0.0.1/api/event", "file:///tmp/event", "api/event"}) {
        settings.setValue(AnonymousTelemetry::endpointKey, address);
        telemetry->track(Event::launch());
    }
    settings.setValue(AnonymousTelemetry::endpointKey, server.url("/api/event"));
    expectOnlyTheMarkerArrives(*telemetry);

    settings.remove(AnonymousTelemetry::endpointKey);
    EXPECT_EQ(telemetry->endpoint(), QUrl(AnonymousTelemetry::defaultEndpoint));
    EXPECT_TRUE(telemetry->endpoint().host().endsWith(".example"));
}

TEST_F(AnonymousTelemetryTest, TrackReturnsAtOnce)
{
    const auto telemetry = makeTelemetry();
    server.setReply(test::HttpTestServer::Reply::silent());
    QElapsedTimer elapsed;
    elapsed.start();
    telemetry->track(Event::launch());
    settings.setValue(AnonymousTelemetry::endpointKey, test::refusingURL("/api/event")); // the network is down
    telemetry->track(Event::launch());
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_TRUE(server.waitForRequests(1, 5s));
}

TEST_F(AnonymousTelemetryTest, ASilentCollectorTimesOutAndIsNotRetried)
{
    const auto telemetry = makeTelemetry();
    server.setReply(test::HttpTestServer::Reply::silent());
    telemetry->track(Event::launch());
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(test::processEventsUntil([this] { return server.abandonedCount() == 1; }, 10s));
    std::printf("abandoned after %lld ms\n", (long long)waited.elapsed());
    EXPECT_GE(waited.elapsed(), 4500);
    test::processEventsFor(1500ms);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnonymousTelemetryTest, AFailedSendIsNotRetried)
{
    const auto telemetry = makeTelemetry();
    server.setReply({500, "{\"error\":\"overloaded\"}"});
    telemetry->track(Event::launch());
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    test::processEventsFor(1s);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnonymousTelemetryTest, QuittingDoesNotWaitForASilentCollector)
{
    auto telemetry = makeTelemetry();
    server.setReply(test::HttpTestServer::Reply::silent());
    telemetry->track(Event::launch());
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    QElapsedTimer elapsed;
    elapsed.start();
    telemetry.reset();
    EXPECT_LT(elapsed.elapsed(), 2000);
}

} // namespace
} // namespace quillmark
