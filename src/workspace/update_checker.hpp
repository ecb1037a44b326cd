#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <QCoroTask>
#include <QObject>
#include <QSettings>
#include <QThreadPool>
#include <QUrl>

#include "storage/byte_buffer.hpp"
#include "workspace/alert_presenter.hpp"
#include "workspace/bundle_info.hpp"
#include "workspace/link_opener.hpp"

namespace quillmark {

// Tells the user when a newer release is published: fetches the release feed,
// compares its version with this build's, and reports through its own alerts.
// The application makes one for the process. Lives on the GUI thread; the
// fetch runs on a worker of its own pool.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // The release feed's JSON document:
    //   {"version": "1.3.0", "build": 57, "dmgUrl": "https://…/Quillmark-1.3.0.dmg",
    //    "releaseNotes": "Faster listings."}
    // "build" and "releaseNotes" may be absent or null; other keys are ignored.
    struct AppcastRelease {
        std::string version;
        std::optional<std::int64_t> build;
        std::string dmgUrl;
        std::optional<std::string> releaseNotes;

        // Throws RecordDecodingError, and nothing else, when the bytes are not
        // a feed document: not JSON, a number out of range, nested too deep,
        // or a field missing or of the wrong type.
        static AppcastRelease decode(const ByteBuffer& json);

        bool operator==(const AppcastRelease&) const = default;
    };

    // Seconds since 1970-01-01 UTC of the last successful check (a double).
    static constexpr const char* lastUpdateCheckKey = "com.quillmark.direct.lastUpdateCheck";
    // Where the feed is fetched from, and how long it may stay silent.
    static constexpr const char* feedURLKey = "com.quillmark.direct.updateFeedURL";
    static constexpr const char* feedTimeoutKey = "com.quillmark.direct.updateFeedTimeoutSeconds";
    static constexpr const char* defaultFeedURL = "https://updates.quillmark.example/appcast.json";
    static constexpr std::chrono::seconds defaultFeedTimeout{8};
    static constexpr double silentCheckIntervalSeconds = 86'400;

    // The settings, the presenter and the opener must outlive the checker.
    UpdateChecker(QSettings& settings, AlertPresenter& alerts, LinkOpener& links,
                  BundleInfo bundle = BundleInfo::main(), QObject* parent = nullptr);
    // Stops a fetch in flight; its check then ends without an alert.
    ~UpdateChecker() override;

    // Both return at once with the check started. The task completes when
    // the check, with its alert if any, is over; callers may drop it.
    //
    // The launch check: skipped under the test runner's variable and within
    // a day of the last successful check; speaks only when a newer release
    // exists.
    QCoro::Task<> checkSilentlyIfNeeded();
    // The menu's check: always reports its outcome.
    QCoro::Task<> checkForUpdatesManually();

    // True from the start of a fetch until its alert is closed; a check
    // started meanwhile does nothing.
    bool isChecking() const { return m_isChecking; }
    std::string currentVersion() const { return m_bundle.currentVersion(); }
    std::int64_t currentBuild() const { return m_bundle.currentBuild(); }
    QUrl feedURL() const;
    std::chrono::seconds feedTimeout() const;

    // -1, 0 or 1 as a is older than, the same as or newer than b. Versions
    // are "."-separated decimal numbers; a piece that is not a number counts
    // as 0, and so does a missing one ("1.2" equals "1.2.0").
    static int compareSemanticVersion(std::string_view a, std::string_view b);

private:
    QCoro::Task<> performCheck(bool userInitiated);
    static QCoro::Task<AppcastRelease> fetchAppcast(QThreadPool& pool, QUrl url, std::chrono::seconds timeout,
                                                    std::stop_token stop);
    bool isNewer(const AppcastRelease& release) const;
    QCoro::Task<> presentUpdateAvailableAlert(AppcastRelease release);
    QCoro::Task<> presentUpToDateAlert();
    QCoro::Task<> presentErrorAlert();

    QSettings& m_settings;
    AlertPresenter& m_alerts;
    LinkOpener& m_links;
    BundleInfo m_bundle;
    bool m_isChecking = false;
    std::stop_source m_stop;
    QThreadPool m_fetchPool;
};

} // namespace quillmark
