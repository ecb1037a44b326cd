/*
 * Fetches a release feed, compares it with the running bundle and shows an alert for the outcome.
 * Silent and manual checks share performCheck: both report a newer release, but only a manual one
 * reports being up to date or failing. The fetch runs on a thread pool and hands its result back
 * to the coroutine, where one flag admits a single check at a time. The checker can be destroyed
 * while a coroutine is suspended, so a QPointer is tested before members are touched again.
 */
#include "workspace/update_checker.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>
#include <QVariant>

#include "network/http_transport.hpp"
#include "storage/date.hpp"
#include "storage/decimal_integer.hpp"
#include "storage/json_fields.hpp"
#include "storage/record_decoding_error.hpp"
#include "storage/storage_client_error.hpp"
#include "workspace/background_call.hpp"
#include "workspace/settings_values.hpp"
#include "workspace/utf8_qstring.hpp"
#include "workspace/web_url.hpp"

namespace quillmark {

namespace {

// Cuts the version at its dots: "1.2.3" becomes {1, 2, 3}. Empty pieces are dropped, so "1..2"
// reads as {1, 2}, and a piece that does not parse counts as 0.
std::vector<std::int64_t> versionNumbers(std::string_view version)
{
    std::vector<std::int64_t> numbers;
    while (!version.empty()) {
        const auto dot = version.find('.');
        const auto piece = version.substr(0, dot);
        if (!piece.empty()) {
            numbers.push_back(parseDecimalInteger(piece).value_or(0));
        }
        version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    }
    return numbers;
}

// The alert texts are built outside the coroutines: g++ 12 rejects
// QStringLiteral inside them, and mishandles temporaries in co_await
// expressions.
Alert updateAvailableAlert(const UpdateChecker::AppcastRelease& release, const std::string& currentVersion)
{
    const auto version = qString(release.version);
    const auto current = qString(currentVersion);
    // Notes of nothing but white space are treated as absent, so no empty heading appears.
    const auto notes = release.releaseNotes ? qString(*release.releaseNotes).trimmed() : QString();
    const auto informative =
        notes.isEmpty()
            ? QStringLiteral("A newer version of Quillmark (v") + version +
                  QStringLiteral(") is available. You are currently on v") + current + QStringLiteral(".")
            : QStringLiteral("You are currently on v") + current + QStringLiteral(".\n\nWhat's new:\n") + notes;
    // The button order matters: presentUpdateAvailableAlert takes index 0 as the wish to download.
    return Alert{Alert::Style::informational,
                 QStringLiteral("Quillmark v") + version + QStringLiteral(" is Available"),
                 informative,
                 {QStringLiteral("Download Update"), QStringLiteral("Later")}};
}

Alert upToDateAlert(const std::string& currentVersion)
{
    return Alert{Alert::Style::informational,
                 QStringLiteral("You're Up to Date"),
                 QStringLiteral("Quillmark v") + qString(currentVersion) +
                     QStringLiteral(" is currently the newest version available."),
                 {QStringLiteral("OK")}};
}

Alert errorAlert(const QString& feedHost)
{
    return Alert{Alert::Style::warning,
                 QStringLiteral("Unable to Check for Updates"),
                 QStringLiteral("Could not reach ") + feedHost +
                     QStringLiteral(" right now. Please check your internet connection and try again."),
                 {QStringLiteral("OK")}};
}

} // namespace

UpdateChecker::AppcastRelease UpdateChecker::AppcastRelease::decode(const ByteBuffer& json)
{
    const auto document = JsonFields::parse(json);
    if (!document) {
        throw RecordDecodingError("the release feed is not JSON");
    }
    const auto& object = JsonFields::requireObject(*document);
    AppcastRelease release;
    release.version = JsonFields::requireString(object, "version");
    // A missing or null build is allowed and leaves the field unset; a build that is present goes
    // through the strict reader.
    const auto build = object.find("build");
    if (build != object.end() && !build->is_null()) {
        release.build = JsonFields::requireInt64(object, "build");
    }
    release.dmgUrl = JsonFields::requireString(object, "dmgUrl");
    release.releaseNotes = JsonFields::optionalString(object, "releaseNotes");
    return release;
}

UpdateChecker::UpdateChecker(QSettings& settings, AlertPresenter& alerts, LinkOpener& links, BundleInfo bundle,
                             QObject* parent)
    : QObject(parent), m_settings(settings), m_alerts(alerts), m_links(links), m_bundle(std::move(bundle))
{
}

UpdateChecker::~UpdateChecker()
{
    // The stop request goes first so that a running fetch can end early; waiting first could block
    // here for as long as the request takes.
    m_stop.request_stop();
    m_fetchPool.waitForDone();
}

QCoro::Task<> UpdateChecker::checkSilentlyIfNeeded()
{
    if (qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        co_return;
    }
    // An unset or unreadable time reads as 0, which counts as never checked and lets the check
    // run.
    const double last = m_settings.value(lastUpdateCheckKey).toDouble();
    if (last > 0 && Date::now().timeIntervalSince1970() - last < silentCheckIntervalSeconds) {
        co_return;
    }
    co_await performCheck(false);
}

QCoro::Task<> UpdateChecker::checkForUpdatesManually()
{
    co_await performCheck(true);
}

QUrl UpdateChecker::feedURL() const
{
    return urlSetting(m_settings, feedURLKey, defaultFeedURL);
}

std::chrono::seconds UpdateChecker::feedTimeout() const
{
    return secondsSetting(m_settings, feedTimeoutKey, defaultFeedTimeout);
}

// Compares number by number, with missing ones as 0: "1.10" is above "1.9", and "1.2" equals
// "1.2.0". Gives 1, 0 or -1, and isNewer relies on exactly 1.
int UpdateChecker::compareSemanticVersion(std::string_view a, std::string_view b)
{
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const auto l = i < left.size() ? left[i] : 0;
        const auto r = i < right.size() ? right[i] : 0;
        if (l != r) {
            return l > r ? 1 : -1;
        }
    }
    return 0;
}

QCoro::Task<> UpdateChecker::performCheck(bool userInitiated)
{
    // A second call returns at once, without waiting for the first or showing an alert.
    if (m_isChecking) {
        co_return;
    }
    m_isChecking = true;
    const QPointer<UpdateChecker> self(this);

    std::optional<AppcastRelease> release;
    try {
        // The fetch gets the URL, time-out and stop token by value, so it does not read them from
        // the checker later.
        auto fetch = fetchAppcast(m_fetchPool, feedURL(), feedTimeout(), m_stop.get_token());
        release = co_await fetch;
    } catch (...) {
        // Transport errors, statuses outside 2xx and undecodable documents are
        // one failure; nothing is retried.
    }
    if (!self) {
        co_return; // the checker went away and stopped the fetch
    }

    try {
        if (release) {
            // Only a check that got a feed counts: after a failure the next
            // launch checks again.
            m_settings.setValue(lastUpdateCheckKey, Date::now().timeIntervalSince1970());
            if (isNewer(*release)) {
                co_await presentUpdateAvailableAlert(std::move(*release));
            } else if (userInitiated) {
                co_await presentUpToDateAlert();
            }
        } else if (userInitiated) {
            co_await presentErrorAlert();
        }
    } catch (...) {
        // A failing presenter must not leave the checker stuck in a check.
    }
    // The checker may have gone while an alert was open. The flag is cleared after success and
    // failure alike, or no later check could start.
    if (self) {
        m_isChecking = false;
    }
}

QCoro::Task<UpdateChecker::AppcastRelease>
UpdateChecker::fetchAppcast(QThreadPool& pool, QUrl url, std::chrono::seconds timeout, std::stop_token stop)
{
    // Rejected before a request is made; performCheck turns this, like the other throws here, into
    // a failed check.
    if (!isWebURL(url)) {
        throw StorageClientError::invalidURL(url.toString().toStdString());
    }
    HttpRequest request;
    request.url = url.toEncoded().toStdString();
    request.idleTimeout = timeout;
    // Named first: g++ 12 destroys a lambda's captures twice when the lambda
    // is written inside a co_await expression.
    auto perform = [request, stop] { return HttpTransport::perform(request, stop); };
    const auto response = co_await runInBackground(pool, std::move(perform));
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw StorageClientError::invalidResponse();
    }
    co_return AppcastRelease::decode(response.body);
}

bool UpdateChecker::isNewer(const AppcastRelease& release) const
{
    const int order = compareSemanticVersion(release.version, currentVersion());
    // At equal versions the build decides: build 42 in the feed beats a current 41. A feed without
    // a build then offers nothing new.
    return order == 1 || (order == 0 && release.build && currentBuild() < *release.build);
}

QCoro::Task<> UpdateChecker::presentUpdateAvailableAlert(AppcastRelease release)
{
    const QPointer<UpdateChecker> self(this);
    auto alert = updateAvailableAlert(release, currentVersion());
    const int button = co_await m_alerts.present(std::move(alert));
    // The alert may stay open for long, so the checker is tested before m_links is used; only
    // button 0 goes on.
    if (!self || button != 0) {
        co_return;
    }
    // The feed is outside input: only a web link goes to the default
    // handler, never a file or a scheme that would start another program.
    const QUrl link(qString(release.dmgUrl), QUrl::StrictMode);
    if (isWebURL(link)) {
        m_links.open(link);
    }
}

QCoro::Task<> UpdateChecker::presentUpToDateAlert()
{
    auto alert = upToDateAlert(currentVersion());
    co_await m_alerts.present(std::move(alert));
}

QCoro::Task<> UpdateChecker::presentErrorAlert()
{
    // The host comes from the feed URL in force, so an overridden address is named in the message.
    auto alert = errorAlert(feedURL().host());
    co_await m_alerts.present(std::move(alert));
}

} // namespace quillmark
