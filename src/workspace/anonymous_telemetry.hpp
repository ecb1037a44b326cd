#pragma once

#include <atomic>
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include <QObject>
#include <QSettings>
#include <QThreadPool>
#include <QUrl>

#include "storage/json_fields.hpp"
#include "workspace/bundle_info.hpp"

namespace quillmark {

// Sends small anonymous usage events (no user, machine or file data) to the
// maker's collector, one fire-and-forget POST each, unless the user turned
// them off. The application makes one for the process. Lives on the GUI
// thread; sends run on a low-priority pool of its own.
class AnonymousTelemetry : public QObject {
    Q_OBJECT

public:
    class Event {
    public:
        enum class Kind {
            transferCompleted,
            launch,
            syncExecuted,
        };

        static Event transferCompleted(std::string protocolKind)
        {
            return Event(Kind::transferCompleted, std::move(protocolKind));
        }
        static Event launch() { return Event(Kind::launch, {}); }
        static Event syncExecuted() { return Event(Kind::syncExecuted, {}); }

        Kind kind() const { return m_kind; }
        // Only a completed transfer carries one.
        const std::string& protocolKind() const { return m_protocolKind; }
        // The "event" value on the wire: "transfer_completed", "launch", "sync_executed".
        std::string_view wireName() const;

    private:
        Event(Kind kind, std::string protocolKind) : m_kind(kind), m_protocolKind(std::move(protocolKind)) {}

        Kind m_kind;
        std::string m_protocolKind;
    };

    // A Boolean; absent means on.
    static constexpr const char* telemetryEnabledKey = "com.quillmark.direct.telemetryEnabled";
    // Where events are posted.
    static constexpr const char* endpointKey = "com.quillmark.direct.telemetryEndpoint";
    static constexpr const char* defaultEndpoint = "https://events.quillmark.example/api/event";
    // A send gives up when the collector stays silent this long.
    static constexpr std::chrono::seconds requestTimeout{5};

    // Reads the switch from the settings, which must outlive the object.
    explicit AnonymousTelemetry(QSettings& settings, BundleInfo bundle = BundleInfo::main(), QObject* parent = nullptr);
    // Stops the sends in flight.
    ~AnonymousTelemetry() override;

    bool isEnabled() const { return m_isEnabled; }
    // Stores the value on every call; notifies only when it changed.
    void setIsEnabled(bool enabled);

    // Returns at once; while enabled, posts the event in the background and
    // never looks at the outcome.
    void track(const Event& event);

    QUrl endpoint() const;
    // Sends started by track and not yet ended.
    int sendsInFlight() const { return m_sendsInFlight.load(); }

signals:
    void isEnabledChanged();

private:
    Json body(const Event& event) const;

    QSettings& m_settings;
    BundleInfo m_bundle;
    bool m_isEnabled = true;
    std::stop_source m_stop;
    std::atomic<int> m_sendsInFlight{0};
    QThreadPool m_sendPool;
};

} // namespace quillmark
