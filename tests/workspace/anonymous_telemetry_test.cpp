/*
 * Checks the telemetry sender against a scripted HTTP server: the JSON each event posts, the
 * conditions under which nothing is sent, and the behaviour with a silent, failing or unreachable
 * collector. The fixture writes the server's URL to temporary settings and builds the sender on
 * the same settings, so a test can change the endpoint while the sender lives. That nothing was
 * sent is shown by a short wait, by a later marker event that must arrive alone, or by both. The
 * timing tests watch the number of sends in flight and measure how long calls and shutdown take.
 */
#include "workspace/anonymous_telemetry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <functional>
#include <string>
#include <thread>

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>

#include "support/qt/temporary_settings.hpp"
#include "support/poll_until.hpp"
#include "support/scoped_environment_variable.hpp"
#include "support/scripted_http_server.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using Event = AnonymousTelemetry::Event;

#if defined(Q_OS_LINUX)
// The "os" value expected in the event bodies, chosen when the test is built.
constexpr const char* platform = "Linux";
#elif defined(Q_OS_MACOS)
constexpr const char* platform = "macOS";
#endif

class AnonymousTelemetryTest : public ::testing::Test {
protected:
    // The endpoint is stored before a test builds its sender, and the server answers 200 until a
    // test changes that.
    AnonymousTelemetryTest()
    {
        settings.setValue(AnonymousTelemetry::endpointKey, collector());
        server.reply(200, "{}");
    }

    QString collector() const { return QString::fromStdString(server.url("/api/event")); }

    std::unique_ptr<AnonymousTelemetry> makeTelemetry()
    {
        // Only the first of the two values may show up in a body: EventBodies compares whole
        // bodies, and none of them has room for "77".
        return std::make_unique<AnonymousTelemetry>(settings, BundleInfo{"2.4.1", "77"});
    }

    // The events the server received, in the order they arrived.
    std::vector<std::string> receivedEvents() const
    {
        std::vector<std::string> events;
        for (const auto& request : server.requests()) {
            // A body without an "event" key gives an empty string, which then shows up as a
            // mismatch in the compared list.
            events.push_back(Json::parse(request.body).value("event", ""));
        }
        return events;
    }

    // Sends a marker while enabled and waits for it: anything tracked before it
    // would have been queued before it.
    void expectOnlyTheMarkerArrives(AnonymousTelemetry& telemetry)
    {
        // Tests that use this helper must not track syncExecuted themselves, or the marker could
        // not be told from their own events.
        telemetry.track(Event::syncExecuted());
        ASSERT_TRUE(server.waitForRequests(1, 5s));
        // Leaves time for an unwanted event that arrives after the marker.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(receivedEvents(), std::vector<std::string>{"sync_executed"});
    }

    test::ScriptedHttpServer server;
    test::TemporarySettings store;
    // Refers into store, so it has to be declared after it; members are built in the order of
    // declaration.
    QSettings& settings = store.settings();
};

TEST_F(AnonymousTelemetryTest, EventBodies)
{
    struct Case {
        Event event;
        Json body;
    };
    // Without a protocol the key is left out altogether, not set to null or an empty string.
    const auto expected = [](const char* event, const char* protocol = nullptr) {
        Json body = {{"app", "quillmark"}, {"version", "2.4.1"}, {"event", event}, {"os", platform}};
        if (protocol != nullptr) {
            body["protocol"] = protocol;
        }
        return body;
    };
    // Known names match in any case and are sent in lower case: "WASABI" becomes "wasabi". The
    // whole text has to match, so "demo" is kept while "Demo Sandbox" and " s3" lose the key.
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
        // Waiting for one more request in each round makes sure that back() is the request of this
        // case.
        ASSERT_TRUE(server.waitForRequests(++count, 5s)) << c.body.dump();
        const auto request = server.requests().back();
        EXPECT_TRUE(request.head.starts_with("POST /api/event HTTP/1.1\r\n")) << request.head;
        EXPECT_NE(request.head.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request.head;
        // Compact JSON; the key order is not part of the format.
        EXPECT_EQ(request.body.find_first_of(" \n"), std::string::npos) << request.body;
        // Both sides are parsed into the same JSON type, whose objects compare equal whatever
        // order the keys were written in.
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json::parse(c.body.dump())) << request.body;
    }
}

TEST_F(AnonymousTelemetryTest, TheSwitchAndItsStoredValue)
{
    // Never written: on.
    auto telemetry = makeTelemetry();
    EXPECT_TRUE(telemetry->isEnabled());
    // Reading the default must not write it to the settings.
    EXPECT_FALSE(settings.contains(AnonymousTelemetry::telemetryEnabledKey));

    QSignalSpy changed(telemetry.get(), &AnonymousTelemetry::isEnabledChanged);
    telemetry->setIsEnabled(false);
    EXPECT_FALSE(telemetry->isEnabled());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings.value(AnonymousTelemetry::telemetryEnabledKey), QVariant(false));

    // Writing the same value stores it again but notifies nobody.
    settings.remove(AnonymousTelemetry::telemetryEnabledKey);
    // The key was removed just before, so finding it again proves the write, while the signal
    // count stays at 1.
    telemetry->setIsEnabled(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(settings.contains(AnonymousTelemetry::telemetryEnabledKey));

    // Every later start reads the stored choice.
    telemetry.reset();
    // Writes pending changes out, so that the second settings object can read them.
    settings.sync();
    const auto nextStart = store.reopen();
    EXPECT_FALSE(AnonymousTelemetry(*nextStart).isEnabled());
    // Each sender here is a temporary that is gone at the end of its line, so the next one can
    // know the choice only from the settings.
    AnonymousTelemetry(*nextStart).setIsEnabled(true);
    EXPECT_TRUE(AnonymousTelemetry(*nextStart).isEnabled());
}

TEST_F(AnonymousTelemetryTest, NothingIsSentWhileOff)
{
    settings.setValue(AnonymousTelemetry::telemetryEnabledKey, false);
    const auto telemetry = makeTelemetry();
    ASSERT_FALSE(telemetry->isEnabled());
    telemetry->track(Event::launch());
    telemetry->track(Event::transferCompleted("s3"));
    EXPECT_FALSE(server.waitForRequests(1, 300ms));

    // Switching on must not release the two events tracked before: they are dropped, not kept for
    // later.
    telemetry->setIsEnabled(true);
    expectOnlyTheMarkerArrives(*telemetry);
}

TEST_F(AnonymousTelemetryTest, NothingIsSentUnderTheTestRunner)
{
    const auto telemetry = makeTelemetry();
    {
        // Set only after the sender was built and unset at the end of the block, so the sender has
        // to look at the variable on each track() and not once at the start.
        const test::ScopedEnvironmentVariable runner("XCTestConfigurationFilePath", "/tmp/run.xctestconfiguration");
        telemetry->track(Event::launch());
        EXPECT_FALSE(server.waitForRequests(1, 300ms));
    }
    expectOnlyTheMarkerArrives(*telemetry);
}

TEST_F(AnonymousTelemetryTest, AnEndpointThatIsNotAWebURLIsNeverContacted)
{
    const auto telemetry = makeTelemetry();
    EXPECT_EQ(telemetry->endpoint(), QUrl(collector()));
    // Two addresses have a scheme other than http or https and the last has none. The sender
    // already exists, so it must read the endpoint anew for each event.
    for (const char* address : {"ftp://127.0.0.1/api/event", "file:///tmp/event", "api/event"}) {
        settings.setValue(AnonymousTelemetry::endpointKey, address);
        telemetry->track(Event::launch());
    }
    settings.setValue(AnonymousTelemetry::endpointKey, collector());
    expectOnlyTheMarkerArrives(*telemetry);

    // With no stored endpoint the built-in one applies. It is only read here, and nothing is
    // tracked while it is in force.
    settings.remove(AnonymousTelemetry::endpointKey);
    EXPECT_EQ(telemetry->endpoint(), QUrl(AnonymousTelemetry::defaultEndpoint));
    EXPECT_EQ(telemetry->endpoint().scheme(), "https");
    EXPECT_TRUE(telemetry->endpoint().host().endsWith(".example"));
    EXPECT_EQ(telemetry->endpoint().path(), "/api/event");
}

TEST_F(AnonymousTelemetryTest, TrackReturnsAtOnce)
{
    const auto telemetry = makeTelemetry();
    server.silent();
    QElapsedTimer elapsed;
    elapsed.start();
    telemetry->track(Event::launch());
    settings.setValue(AnonymousTelemetry::endpointKey, // the network is down
                      QString::fromStdString(test::refusingURL("/api/event")));
    telemetry->track(Event::launch());
    // The limit covers both calls, one to a server that does not answer and one to an address that
    // refuses, and lies far below the five-second timeout.
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_TRUE(server.waitForRequests(1, 5s));
}

TEST_F(AnonymousTelemetryTest, ASilentCollectorTimesOutAfterFiveSecondsAndIsNotRetried)
{
    const auto telemetry = makeTelemetry();
    server.silent();
    telemetry->track(Event::launch());
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    QElapsedTimer waited;
    waited.start();
    // The clock starts when the request has arrived, a little after the send began, so the lower
    // bound is 4500 ms and not 5000. The 15 seconds let a timeout that is too long fail on the
    // upper bound.
    ASSERT_TRUE(test::pollUntil([&] { return telemetry->sendsInFlight() == 0; }, 15s));
    EXPECT_GE(waited.elapsed(), 4500);
    EXPECT_LT(waited.elapsed(), 7000);
    // A retry would show up as a second request within this second.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnonymousTelemetryTest, AFailedSendIsNotRetried)
{
    const auto telemetry = makeTelemetry();
    server.reply(500, R"({"error":"overloaded"})");
    telemetry->track(Event::launch());
    // The send has to be over, with its 500 answer handled, before the wait for a retry begins.
    ASSERT_TRUE(test::pollUntil([&] { return telemetry->sendsInFlight() == 0; }, 5s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AnonymousTelemetryTest, QuittingDoesNotWaitForASilentCollector)
{
    auto telemetry = makeTelemetry();
    server.silent();
    telemetry->track(Event::launch());
    // The request must have reached the server, so that a send is really in flight when the sender
    // is destroyed.
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    QElapsedTimer elapsed;
    elapsed.start();
    telemetry.reset();
    // A destructor that waited for the timeout would take about five seconds and fail here.
    EXPECT_LT(elapsed.elapsed(), 2000);
}

} // namespace
} // namespace quillmark
