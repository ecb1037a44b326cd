/*
 * Reports usage events as small JSON posts that never hold up the caller. track() checks the
 * switch and the address and builds the payload on the calling thread, then hands copies to the
 * pool, so a worker touches neither the settings nor the bundle. The worker shares only the atomic
 * counter and a stop token with the object, and the destructor signals that token before it waits
 * for the pool.
 */
#include "workspace/anonymous_telemetry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <QString>
#include <QSysInfo>
#include <QThread>
#include <QVariant>

#include "network/http_transport.hpp"
#include "workspace/settings_values.hpp"
#include "workspace/web_url.hpp"

namespace quillmark {

namespace {

// The only values the "protocol" key may carry.
constexpr std::array<std::string_view, 10> protocolLabels = {
    "r2", "s3", "b2", "spaces", "minio", "wasabi", "webdav", "sftp", "local", "demo",
};

// The platform this build runs on, not the machine's name or release.
std::string platformName()
{
#if defined(Q_OS_MACOS)
    return "macOS";
#elif defined(Q_OS_WIN)
    return "Windows";
#elif defined(Q_OS_LINUX)
    return "Linux";
#else
    return QSysInfo::kernelType().toStdString();
#endif
}

} // namespace

// There is no default label, so a compiler with switch warnings on points out a new kind that
// lacks a name.
std::string_view AnonymousTelemetry::Event::wireName() const
{
    switch (m_kind) {
    case Kind::transferCompleted:
        return "transfer_completed";
    case Kind::launch:
        return "launch";
    case Kind::syncExecuted:
        return "sync_executed";
    }
    return "launch";
}

AnonymousTelemetry::AnonymousTelemetry(QSettings& settings, BundleInfo bundle, QObject* parent)
    : QObject(parent), m_settings(settings), m_bundle(std::move(bundle))
{
    // Without a stored choice the member's initial value, on, stays in force.
    if (m_settings.contains(telemetryEnabledKey)) {
        m_isEnabled = m_settings.value(telemetryEnabledKey).toBool();
    }
    m_sendPool.setThreadPriority(QThread::LowPriority);
}

// In the other order the stop would be signalled only once the pool was already idle.
AnonymousTelemetry::~AnonymousTelemetry()
{
    m_stop.request_stop();
    m_sendPool.waitForDone();
}

void AnonymousTelemetry::setIsEnabled(bool enabled)
{
    // Written even when nothing changes, so choosing "on" while the key is absent still records an
    // explicit choice.
    m_settings.setValue(telemetryEnabledKey, enabled);
    if (m_isEnabled != enabled) {
        m_isEnabled = enabled;
        emit isEnabledChanged();
    }
}

void AnonymousTelemetry::track(const Event& event)
{
    // Xcode's test runner sets this variable, so test runs send nothing.
    if (!m_isEnabled || qEnvironmentVariableIsSet("XCTestConfigurationFilePath")) {
        return;
    }
    const auto url = endpoint();
    if (!isWebURL(url)) {
        return;
    }
    // Counted before the start: a quick worker could otherwise decrement first and show -1.
    ++m_sendsInFlight;
    // The destructor waits for the pool, so the counter outlives every send.
    m_sendPool.start([url = url.toEncoded().toStdString(), payload = body(event), stop = m_stop.get_token(),
                      inFlight = &m_sendsInFlight] {
        try {
            // request.body is only a view of this text, so it must live until perform() returns.
            // Serialising inside the try keeps its errors silent too.
            const auto text = payload.dump();
            HttpRequest request;
            request.method = "POST";
            request.url = url;
            request.headers = {{"Content-Type", "application/json"}};
            request.body = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            request.idleTimeout = requestTimeout;
            HttpTransport::perform(request, stop);
        } catch (...) {
            // Usage events fail silently and are never retried.
        }
        // Placed after the catch, so failed sends are counted down as well.
        --*inFlight;
    });
}

QUrl AnonymousTelemetry::endpoint() const
{
    return urlSetting(m_settings, endpointKey, defaultEndpoint);
}

Json AnonymousTelemetry::body(const Event& event) const
{
    Json object = Json::object();
    object["app"] = "quillmark";
    object["version"] = m_bundle.currentVersion();
    object["event"] = std::string(event.wireName());
    object["os"] = platformName();
    if (event.kind() == Event::Kind::transferCompleted) {
        // Lower-cased before the lookup: "SFTP" is sent as "sftp", while a label outside the list,
        // such as "ftp", leaves the key out and the event still goes.
        const auto label = QString::fromStdString(event.protocolKind()).toLower().toStdString();
        if (std::ranges::find(protocolLabels, label) != protocolLabels.end()) {
            object["protocol"] = label;
        }
    }
    return object;
}

} // namespace quillmark
