/*
 * Runs the update checker against a scripted HTTP server on this machine, with temporary settings,
 * a presenter that records alerts and an opener that records links. A fixture test sets the
 * server's reply and perhaps the stored time of the last check, runs a manual or silent check to
 * its end on the event loop, then looks at the alerts, links, requests and stored time. Requests
 * and settings carry over from case to case within a test, so request counts are running totals
 * and the stored time is removed where a silent check has to run. Version comparison and feed
 * decoding are tested without the server.
 */
#include "workspace/update_checker.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

#include "storage/date.hpp"
#include "storage/record_decoding_error.hpp"
#include "support/qt/event_loop.hpp"
#include "support/qt/temporary_settings.hpp"
#include "support/scoped_environment_variable.hpp"
#include "support/scripted_http_server.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Records each alert and closes it with a chosen button, at once or when the
// test says so.
class FakeAlertPresenter : public AlertPresenter {
public:
    // One timer serves both the long hold and the closing, and each start must fire only once.
    FakeAlertPresenter() { m_closer.setSingleShot(true); }

    QCoro::Task<int> present(Alert alert) override
    {
        // Recorded before any waiting, so a test can tell from the list that the alert is open.
        shown.push_back(std::move(alert));
        if (holdOpen) {
            // The hour is never meant to pass: close() restarts this same timer, and its timeout
            // resumes the coroutine.
            m_closer.start(1h);
            co_await m_closer;
        }
        co_return answer;
    }

    // Call it only once the alert is in the list. An earlier call would be overridden when
    // present() starts the timer for an hour.
    void close() { m_closer.start(0ms); }

    std::vector<Alert> shown;
    // The index of the button that closes the alert: for an update, 0 is "Download Update" and 1
    // is "Later". The tests use -1 for no button.
    int answer = 0;
    bool holdOpen = false;

private:
    QTimer m_closer;
};

class RecordingLinkOpener : public LinkOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

// The installed version in all the fixture tests; feeds count as newer or older against 1.2.0 with
// build 41.
const BundleInfo current{"1.2.0", "41"};

Alert upToDate()
{
    return Alert{Alert::Style::informational,
                 "You're Up to Date",
                 "Quillmark v1.2.0 is currently the newest version available.",
                 {"OK"}};
}

// The text names the host of the feed address, so this alert fits only feeds on 127.0.0.1.
Alert unreachable()
{
    return Alert{Alert::Style::warning,
                 "Unable to Check for Updates",
                 "Could not reach 127.0.0.1 right now. Please check your internet connection and try again.",
                 {"OK"}};
}

Alert updateAvailable(const QString& version, const QString& informative)
{
    return Alert{Alert::Style::informational,
                 "Quillmark v" + version + " is Available",
                 informative,
                 {"Download Update", "Later"}};
}

// Only adds the braces and checks nothing, so tests can leave fields out or give them the wrong
// type.
std::string feed(const std::string& fields)
{
    return "{" + fields + "}";
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    UpdateCheckerTest()
    {
        // The checker was already built by its member initializer, so this address takes effect
        // only because the settings are read at the time of a check.
        settings.setValue(UpdateChecker::feedURLKey, QString::fromStdString(server.url("/appcast.json")));
        server.reply(200, feed(R"("version": "1.2.0", "dmgUrl": "https://example.com/q.dmg")"));
    }

    void manualCheck()
    {
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(test::finishesWithin(checker->checkForUpdatesManually(), 15s));
        EXPECT_FALSE(checker->isChecking());
    }
    void silentCheck()
    {
        ASSERT_TRUE(test::finishesWithin(checker->checkSilentlyIfNeeded(), 15s));
        EXPECT_FALSE(checker->isChecking());
    }
    QVariant lastCheck() const { return settings.value(UpdateChecker::lastUpdateCheckKey); }
    // Leaves the settings and the server's list of requests alone; tests that need those cleared
    // or counted do it themselves.
    void reset()
    {
        alerts.shown.clear();
        links.opened.clear();
    }

    // The order of these members matters: settings refers into store, and the checker is built
    // last from the three before it, so it is also destroyed before them.
    test::ScriptedHttpServer server;
    test::TemporarySettings store;
    QSettings& settings = store.settings();
    FakeAlertPresenter alerts;
    RecordingLinkOpener links;
    std::unique_ptr<UpdateChecker> checker = std::make_unique<UpdateChecker>(settings, alerts, links, current);
};

TEST(UpdateCheckerVersions, CompareSemanticVersion)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Versions are compared piece by piece as 64-bit numbers, with missing pieces and pieces that
    // are not numbers counted as 0. So 1.10 beats 1.9 because 10 > 9, and v2.0 becomes 0.0 and
    // loses to 1.0. A leading sign is accepted, a leading blank is not.
    const Case cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.2.0", "1.2", 0},
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {"2.0", "1.99.99", 1},
        {"1.2.3.4", "1.2.3", 1},
        {"1.2.3", "1.2.3.1", -1},
        {"2.0-beta", "2.0", 0}, // "0-beta" is not a number
        {"2.0-beta", "1.9", 1},
        {"v2.0", "1.0", -1}, // a leading letter makes the major number 0
        {"v2.0", "0.0", 0},
        {"1.a.3", "1.0.3", 0},
        {"1..2", "1.2", 0}, // empty pieces are dropped
        {"1.2.", "1.2", 0},
        {"010.1", "10.1", 0},
        {"+3", "3", 0},
        {"-1", "0", -1},
        {" 1", "0", 0},
        {"99999999999999999999", "0", 0}, // out of range is not a number
        {"", "0.0", 0},
        {"", "0.0.1", -1},
        {"9223372036854775807", "9223372036854775806", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateChecker::compareSemanticVersion(c.a, c.b), c.order) << c.a << " vs " << c.b;
    }
}

TEST(UpdateCheckerVersions, BundleVersionAndBuild)
{
    struct Case {
        BundleInfo bundle;
        std::string version;
        std::int64_t build;
    };
    // The version falls back to 1.0.0 only when it is missing; an empty one stays empty. The build
    // falls back to 1 unless the whole string is an integer in range, so neither 4.2 nor 57a is
    // read as far as it goes.
    const Case cases[] = {
        {{"2.3.1", "57"}, "2.3.1", 57},
        {{std::nullopt, std::nullopt}, "1.0.0", 1},
        {{"", ""}, "", 1},
        {{"1.0", "4.2"}, "1.0", 1},
        {{"1.0", "57a"}, "1.0", 1},
        {{"1.0", " 57"}, "1.0", 1},
        {{"1.0", "+57"}, "1.0", 57},
        {{"1.0", "99999999999999999999"}, "1.0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bundle.currentVersion(), c.version);
        EXPECT_EQ(c.bundle.currentBuild(), c.build) << c.bundle.bundleVersion.value_or("(none)");
    }
    // This build is stamped with its project version and build number.
    const auto stamped = BundleInfo::main();
    ASSERT_TRUE(stamped.shortVersionString);
    EXPECT_FALSE(stamped.shortVersionString->empty());
    EXPECT_TRUE(stamped.bundleVersion);
}

TEST(UpdateCheckerVersions, DecodesTheFeed)
{
    const auto decode = [](const std::string& json) {
        return UpdateChecker::AppcastRelease::decode(ByteBuffer(json.begin(), json.end()));
    };
    // A key the feed format does not know is skipped, whatever its value.
    EXPECT_EQ(
        decode(R"({"version":"1.3.0","build":57,"dmgUrl":"https://x/q.dmg","releaseNotes":"Faster.","extra":[1]})"),
        (UpdateChecker::AppcastRelease{"1.3.0", 57, "https://x/q.dmg", "Faster."}));
    // For the two optional fields null means the same as leaving them out.
    EXPECT_EQ(decode(R"({"version":"1.3.0","build":null,"dmgUrl":"d","releaseNotes":null})"),
              (UpdateChecker::AppcastRelease{"1.3.0", std::nullopt, "d", std::nullopt}));
    EXPECT_EQ(decode(R"({"dmgUrl":"d","version":"1"})"), (UpdateChecker::AppcastRelease{"1", std::nullopt, "d", {}}));
}

TEST(UpdateCheckerVersions, AFeedThatIsNotAFeedDocumentIsARecordDecodingError)
{
    // 1e400 is too large for a double, while 1e300 fits a double but not a 64-bit build number.
    // The 100,000 nested arrays sit under a key that is otherwise ignored, and must end in an
    // error instead of using up the stack. The last text is joined from strings so that its NUL
    // and what follows it are kept.
    const std::string cases[] = {
        "not json",
        "",
        R"({"version":"1.3.0","build":1e400,"dmgUrl":"d"})",
        R"({"version":"1.3.0","build":-1e400,"dmgUrl":"d"})",
        R"({"version":"1.3.0","build":1e300,"dmgUrl":"d"})",
        R"({"version":"1.3.0","dmgUrl":"d","extra":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
        R"({"version":1,"dmgUrl":"d"})",
        "[]",
        // Found by fuzzing: a feed followed by a NUL and an error page.
        std::string(R"({"version":"9.9.9","dmgUrl":"d"})") + '\0' + "<html><title>502</title></html>",
    };
    for (const auto& json : cases) {
        // Only a RecordDecodingError passes. A decoded feed or another exception is reported with
        // the first 60 characters of the input, as one of the inputs is over 200,000 long.
        try {
            UpdateChecker::AppcastRelease::decode(ByteBuffer(json.begin(), json.end()));
            ADD_FAILURE() << "decoded " << json.substr(0, 60);
        } catch (const RecordDecodingError&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << json.substr(0, 60) << " threw " << error.what();
        }
    }
}

TEST_F(UpdateCheckerTest, NewerReleasesShowTheUpdateAlert)
{
    struct Case {
        std::string fields;
        Alert alert;
    };
    // Expected whenever there is nothing to tell about the release: notes that are missing, null
    // or only white space.
    const QString shortText = "A newer version of Quillmark (v1.3.0) is available. You are currently on v1.2.0.";
    // Notes are trimmed at both ends but keep their inner line breaks. Version 1.2 equals the
    // installed 1.2.0, so build 42 against 41 decides; 1.10.0 is newer by its version, and its
    // build of 1 does not hold it back.
    const Case cases[] = {
        {R"("version": "1.3.0", "dmgUrl": "https://e/q.dmg", "releaseNotes": "  Faster listings.\n- Fixes\n\n ")",
         updateAvailable("1.3.0", "You are currently on v1.2.0.\n\nWhat's new:\nFaster listings.\n- Fixes")},
        {R"("version": "1.3.0", "dmgUrl": "https://e/q.dmg")", updateAvailable("1.3.0", shortText)},
        {R"("version": "1.3.0", "dmgUrl": "https://e/q.dmg", "releaseNotes": null)",
         updateAvailable("1.3.0", shortText)},
        {R"("version": "1.3.0", "dmgUrl": "https://e/q.dmg", "releaseNotes": " \n\t\r\n ")",
         updateAvailable("1.3.0", shortText)},
        // Same version, higher build.
        {R"("version": "1.2", "build": 42, "dmgUrl": "https://e/q.dmg")",
         updateAvailable("1.2", "A newer version of Quillmark (v1.2) is available. You are currently on v1.2.0.")},
        {R"("version": "1.10.0", "dmgUrl": "https://e/q.dmg", "build": 1)",
         updateAvailable("1.10.0",
                         "A newer version of Quillmark (v1.10.0) is available. You are currently on v1.2.0.")},
    };
    for (const auto& c : cases) {
        reset();
        server.reply(200, feed(c.fields));
        // Silent and manual checks alike speak up for an update.
        for (const bool manual : {true, false}) {
            // The check before this one has just stored its time, which would make the silent
            // check skip its turn.
            settings.remove(UpdateChecker::lastUpdateCheckKey);
            if (manual) {
                manualCheck();
            } else {
                silentCheck();
            }
            ASSERT_EQ(alerts.shown.size(), 1u) << c.fields;
            EXPECT_EQ(alerts.shown[0], c.alert) << c.fields << "\n" << alerts.shown[0].informativeText.toStdString();
            EXPECT_TRUE(lastCheck().isValid());
            alerts.shown.clear();
        }
    }
    ASSERT_FALSE(server.requests().empty());
    EXPECT_TRUE(server.requests()[0].head.starts_with("GET /appcast.json HTTP/1.1\r\n"));
}

TEST_F(UpdateCheckerTest, UpToDateOnlyTheManualCheckSays)
{
    // A higher build counts only between equal versions: 1.1.9 stays older despite its build of
    // 900.
    const char* feeds[] = {
        R"("version": "1.2.0", "dmgUrl": "https://e/q.dmg")",
        R"("version": "1.2", "dmgUrl": "https://e/q.dmg")",                // no build: equal versions are up to date
        R"("version": "1.2.0", "build": 41, "dmgUrl": "https://e/q.dmg")", // the same build
        R"("version": "1.2.0", "build": 40, "dmgUrl": "https://e/q.dmg")",
        R"("version": "1.1.9", "build": 900, "dmgUrl": "https://e/q.dmg")",
    };
    for (const auto* fields : feeds) {
        server.reply(200, feed(fields));
        reset();
        manualCheck();
        ASSERT_EQ(alerts.shown.size(), 1u) << fields;
        EXPECT_EQ(alerts.shown[0], upToDate()) << fields;

        reset();
        settings.remove(UpdateChecker::lastUpdateCheckKey);
        silentCheck();
        EXPECT_TRUE(alerts.shown.empty()) << fields;
        // A silent check that finds nothing new is still a successful one and starts a new day's
        // wait.
        EXPECT_TRUE(lastCheck().isValid()) << fields;
    }
}

TEST_F(UpdateCheckerTest, FailuresShowTheErrorAlertOnlyWhenAsked)
{
    struct Failure {
        int status;
        std::string body;
    };
    const auto good = feed(R"("version": "9.0", "dmgUrl": "https://e/q.dmg")");
    // The first three replies carry a valid feed with a newer version, so only their status can
    // fail them. In the others the body is at fault: not a feed, a required field missing or null,
    // or a field of the wrong type.
    const Failure cases[] = {
        {404, good},
        {500, good},
        {301, good},
        {200, "<html><body>Not the feed</body></html>"},
        {200, ""},
        {200, R"(["version", "9.0"])"},
        {200, feed(R"("dmgUrl": "https://e/q.dmg")")},
        {200, feed(R"("version": "9.0")")},
        {200, feed(R"("version": "9.0", "dmgUrl": null)")},
        {200, feed(R"("version": 9.0, "dmgUrl": "https://e/q.dmg")")},
        {200, feed(R"("version": "9.0", "dmgUrl": "https://e/q.dmg", "build": "42")")},
        {200, feed(R"("version": "9.0", "dmgUrl": "https://e/q.dmg", "build": 42.5)")},
        {200, feed(R"("version": "9.0", "dmgUrl": "https://e/q.dmg", "releaseNotes": 3)")},
        {200, feed(R"("version": "9.0", "dmgUrl": ["https://e/q.dmg"])")},
    };
    // Seconds since 1970, so long ago that the silent check is due in every case, and a value that
    // no fresh check could write.
    settings.setValue(UpdateChecker::lastUpdateCheckKey, 1000.0);
    std::size_t requests = 0;
    for (const auto& reply : cases) {
        server.reply(reply.status, reply.body);
        reset();
        manualCheck();
        ASSERT_EQ(alerts.shown.size(), 1u) << reply.body;
        EXPECT_EQ(alerts.shown[0], unreachable()) << reply.body;

        reset();
        silentCheck(); // the stored time is more than a day old
        EXPECT_TRUE(alerts.shown.empty()) << reply.body;
        // A failed check leaves the stored time alone and is not retried.
        EXPECT_EQ(lastCheck().toDouble(), 1000.0) << reply.body;
        // One request for the manual check and one for the silent one; a retry would push the
        // total higher.
        requests += 2;
        EXPECT_EQ(server.requests().size(), requests) << reply.body;
    }
}

TEST_F(UpdateCheckerTest, UnreachableFeeds)
{
    // Until the maker's server exists the feed lives on a reserved host that never resolves.
    settings.remove(UpdateChecker::feedURLKey);
    // The default address is only inspected here; the test stores another one before it runs a
    // check.
    EXPECT_EQ(checker->feedURL().scheme(), "https");
    EXPECT_TRUE(checker->feedURL().host().endsWith(".example"));
    EXPECT_EQ(checker->feedURL().path(), "/appcast.json");

    settings.setValue(UpdateChecker::feedURLKey, QString::fromStdString(test::refusingURL("/appcast.json")));
    manualCheck();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], unreachable());
    EXPECT_FALSE(lastCheck().isValid());

    // A feed address that is not a web URL is never requested.
    for (const char* address : {"ftp://127.0.0.1/appcast.json", "file:///etc/passwd", "appcast.json"}) {
        settings.setValue(UpdateChecker::feedURLKey, address);
        reset();
        manualCheck();
        ASSERT_EQ(alerts.shown.size(), 1u) << address;
        // Only the title is compared, because the text names a host and these addresses do not all
        // have the same one.
        EXPECT_EQ(alerts.shown[0].messageText, "Unable to Check for Updates") << address;
    }
    // Covers the whole test: none of the addresses used above may end up at the scripted server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateCheckerTest, AServerThatNeverAnswersTimesOut)
{
    EXPECT_EQ(checker->feedTimeout(), 8s);
    // Zero, a negative number and a word are no usable time-outs, and each leaves the default of
    // eight seconds in force.
    for (const char* unusable : {"0", "-3", "soon"}) {
        settings.setValue(UpdateChecker::feedTimeoutKey, unusable);
        EXPECT_EQ(checker->feedTimeout(), 8s) << unusable;
    }
    settings.setValue(UpdateChecker::feedTimeoutKey, 1);
    EXPECT_EQ(checker->feedTimeout(), 1s);

    // The server holds the connection and never answers: only the time-out
    // ends the check, well before the eight seconds it would otherwise wait.
    server.silent();
    QElapsedTimer waited;
    waited.start();
    manualCheck();
    // The lower bound is a little under the one second that was set, to allow for a timer that
    // fires early. The upper one stays below eight seconds, so a check that ignored the setting
    // would fail.
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_LT(waited.elapsed(), 6000);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], unreachable());
    // A check that timed out is not tried again.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(lastCheck().isValid());
}

TEST_F(UpdateCheckerTest, TheStoredTimeIsWrittenAfterASuccessfulCheck)
{
    EXPECT_FALSE(lastCheck().isValid());
    // Taken on either side of the check, so the stored time must lie between the two and be in
    // seconds since 1970.
    const double before = Date::now().timeIntervalSince1970();
    manualCheck();
    const double after = Date::now().timeIntervalSince1970();
    ASSERT_TRUE(lastCheck().isValid());
    EXPECT_GE(lastCheck().toDouble(), before);
    EXPECT_LE(lastCheck().toDouble(), after);

    // It survives a restart.
    settings.sync();
    // Read through a second settings object after the sync, so the value has to come from the
    // file.
    EXPECT_DOUBLE_EQ(store.reopen()->value(UpdateChecker::lastUpdateCheckKey).toDouble(), lastCheck().toDouble());
}

TEST_F(UpdateCheckerTest, TheSilentCheckRunsAtMostOnceADay)
{
    server.reply(200, feed(R"("version": "2.0", "dmgUrl": "https://e/q.dmg")"));
    struct Case {
        std::optional<double> hoursAgo;
        bool checks;
    };
    // The cases next to the limit keep 0.01 hours, or 36 seconds, away from 24 hours, so the time
    // the test itself takes cannot carry them across.
    const Case cases[] = {
        {std::nullopt, true}, {0.01, false}, {23, false}, {23.99, false}, {24.01, true}, {24 * 30, true},
    };
    std::size_t requests = 0;
    for (const auto& c : cases) {
        reset();
        if (c.hoursAgo) {
            settings.setValue(UpdateChecker::lastUpdateCheckKey,
                              Date::now().timeIntervalSince1970() - *c.hoursAgo * 3600);
        } else {
            settings.remove(UpdateChecker::lastUpdateCheckKey);
        }
        silentCheck();
        requests += c.checks ? 1 : 0;
        // Gives a request or an alert that comes late the chance to show up before the counts are
        // compared.
        test::processEventsFor(50ms);
        // The expected total goes 1, 1, 1, 1, 2, 3 over the cases. The checks that run store a new
        // time, but the next case overwrites it.
        EXPECT_EQ(server.requests().size(), requests) << c.hoursAgo.value_or(-1);
        EXPECT_EQ(alerts.shown.size(), c.checks ? 1u : 0u) << c.hoursAgo.value_or(-1);
    }

    // The menu's check ignores the interval.
    reset();
    // A check made just now would hold back a silent one for a day.
    settings.setValue(UpdateChecker::lastUpdateCheckKey, Date::now().timeIntervalSince1970());
    manualCheck();
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(UpdateCheckerTest, TheSilentCheckIsSkippedUnderTheTestRunner)
{
    server.reply(200, feed(R"("version": "2.0", "dmgUrl": "https://e/q.dmg")"));
    {
        // Set only within this block; the silent check after it has to run again.
        const test::ScopedEnvironmentVariable runner("XCTestConfigurationFilePath", "");
        silentCheck();
        // That nothing is sent can only be shown by waiting, so this test spends the full 300 ms
        // when it passes.
        EXPECT_FALSE(server.waitForRequests(1, 300ms));
        EXPECT_TRUE(alerts.shown.empty());
        EXPECT_FALSE(lastCheck().isValid());

        // The menu's check still runs.
        manualCheck();
        EXPECT_EQ(alerts.shown.size(), 1u);
    }
    reset();
    // The manual check above has stored its time, which would be a second reason to skip and hide
    // the one under test.
    settings.remove(UpdateChecker::lastUpdateCheckKey);
    silentCheck();
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(UpdateCheckerTest, NoSecondCheckWhileOneRuns)
{
    // While the fetch waits for the network.
    server.reply(200, feed(R"("version": "1.2.0", "dmgUrl": "https://e/q.dmg")"), 400ms);
    // The task runs up to its first wait as soon as it is called, so the checker is busy before
    // the event loop turns. The reply's delay of 400 ms outlasts the two waits of 50 ms below.
    auto first = checker->checkForUpdatesManually();
    EXPECT_TRUE(checker->isChecking());
    EXPECT_TRUE(test::finishesWithin(checker->checkForUpdatesManually(), 50ms));
    EXPECT_TRUE(test::finishesWithin(checker->checkSilentlyIfNeeded(), 50ms));
    ASSERT_TRUE(test::finishesWithin(std::move(first), 15s));
    // One alert and one request in all: the calls made meanwhile are dropped, not queued for
    // later.
    EXPECT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(server.requests().size(), 1u);

    // And while its alert is open.
    reset();
    server.reply(200, feed(R"("version": "1.2.0", "dmgUrl": "https://e/q.dmg")"));
    alerts.holdOpen = true;
    auto open = checker->checkForUpdatesManually();
    // The held alert keeps the check going after its fetch is over, so the busy state has to cover
    // the alert as well.
    ASSERT_TRUE(test::processEventsUntil([this] { return !alerts.shown.empty(); }, 15s));
    EXPECT_TRUE(checker->isChecking());
    EXPECT_TRUE(test::finishesWithin(checker->checkForUpdatesManually(), 50ms));
    EXPECT_EQ(alerts.shown.size(), 1u);
    // One request from the first half of the test and one from the check whose alert is open.
    EXPECT_EQ(server.requests().size(), 2u);
    alerts.close();
    ASSERT_TRUE(test::finishesWithin(std::move(open), 5s));
    EXPECT_FALSE(checker->isChecking());

    // Once it is over, the next check runs.
    alerts.holdOpen = false;
    manualCheck();
    // The alert that was held open and the one from this last check.
    EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(UpdateCheckerTest, DownloadUpdateOpensOnlyWebLinks)
{
    struct Case {
        const char* dmgUrl;
        int button;
        bool opens;
    };
    // A link opens only for button 0, and only if it parses, has a host and uses http or https in
    // any case. The alert itself appears in all the cases, even when its link cannot be opened.
    const Case cases[] = {
        {"https://downloads.example.com/Quillmark-1.3.0.dmg", 0, true},
        {"http://downloads.example.com/Quillmark-1.3.0.dmg", 0, true},
        {"HTTPS://downloads.example.com/q.dmg", 0, true},
        {"https://downloads.example.com/Quillmark-1.3.0.dmg", 1, false}, // "Later"
        {"https://downloads.example.com/Quillmark-1.3.0.dmg", -1, false},
        {"file:///Applications/Calculator.app", 0, false},
        {"javascript:alert(1)", 0, false},
        {"quillmark-helper://install?now", 0, false},
        {"https:///no-host.dmg", 0, false},
        {"https://exa mple.com/q.dmg", 0, false}, // does not parse
        {"", 0, false},
    };
    for (const auto& c : cases) {
        reset();
        server.reply(200, feed(std::string(R"("version": "1.3.0", "dmgUrl": ")") + c.dmgUrl + "\""));
        alerts.answer = c.button;
        manualCheck();
        ASSERT_EQ(alerts.shown.size(), 1u) << c.dmgUrl;
        EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Download Update", "Later"}));
        if (c.opens) {
            ASSERT_EQ(links.opened.size(), 1u) << c.dmgUrl;
            // Both sides are parsed addresses, so the scheme written in capitals compares equal to
            // its lower-case form.
            EXPECT_EQ(links.opened[0], QUrl(c.dmgUrl)) << c.dmgUrl;
        } else {
            EXPECT_TRUE(links.opened.empty()) << c.dmgUrl;
        }
    }
}

TEST_F(UpdateCheckerTest, DestroyingTheCheckerStopsItsFetch)
{
    server.silent();
    auto running = checker->checkForUpdatesManually();
    // Makes sure the fetch is under way, so that destroying the checker interrupts it and not a
    // check that has yet to send anything.
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    // The task outlives its checker from here on, so what is left of it must not touch the
    // checker's members.
    checker.reset();
    // The stopped fetch ends the check at once, without an alert.
    ASSERT_TRUE(test::finishesWithin(std::move(running), 2s));
    EXPECT_TRUE(alerts.shown.empty());
}

} // namespace
} // namespace quillmark
