#pragma once
// The one way reports of how entries and endpoints behaved reach the backend ("/me/probes"): a
// body with the kind of the device's network and the detected network mode around the results.
// Reports are best effort: nothing is retried, logged or passed to the caller.
#include "common/Json.h"
#include "connect/NetworkKindReading.h"
#include "servers/ProbeReporter.h"

#include <QDateTime>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiEndpointManager;
class AppDatabase;
class LockedServers;
class Preferences;
class ThrottledEntriesStore;
struct NetworkContext;

enum class ProbeReportKind { apiEndpoint, freeze, load, networkMode, parserReject, serverCheck, switchInput };
QString probeReportKindName(ProbeReportKind kind);

class BackendProbeReporter final : public ProbeReporter {
public:
    // Posts a body to "/me/probes"; any outcome counts as done.
    using Poster = std::function<QCoro::Task<>(Json body)>;

    struct Parts {
        NetworkContext* context = nullptr;      // none: the process-wide one
        InterfaceNamesSource interfaceNames{};  // none: the machine's
        Poster post{};                          // none: the API client's POST with one refresh on 401
        std::function<bool()> signedIn{};       // none: the API client holds both tokens
        // The entry report after a latency sweep (none: the reporter's own).
        std::function<QCoro::Task<>(qint64 subId)> entryReport{};
        // What the two own reports read; each none is the process-wide one.
        ApiEndpointManager* endpoints = nullptr;
        AppDatabase* database = nullptr;
        ThrottledEntriesStore* throttled = nullptr;
        LockedServers* locked = nullptr;
        Preferences* prefs = nullptr;
    };
    // The entry report is sent at most once in this many milliseconds (per process).
    static constexpr qint64 kEntryReportSpacingMs = 5 * 60 * 1000;

    static BackendProbeReporter& instance();
    BackendProbeReporter();
    explicit BackendProbeReporter(Parts parts);
    void setEntryReport(std::function<QCoro::Task<>(qint64 subId)> report) { parts_.entryReport = std::move(report); }

    // True once the request has completed, whatever its outcome. The kind and the sweep time are
    // carried for a filter step that lets every body through.
    QCoro::Task<bool> postProbes(ProbeReportKind kind, Json body, std::optional<QDateTime> lastSweepAt = std::nullopt);
    bool signedIn() const;

    // {"net_type", "net_mode", "results"}.
    Json buildReport(std::vector<Json> results) override;
    QCoro::Task<> postProbes(Json report, QString kind) override;
    QCoro::Task<> reportEntryProbes(qint64 subId) override;

    // How the API endpoints behaved since the last report (the endpoint manager's queue, which
    // this empties; a failed post loses them). Nothing while signed out.
    QCoro::Task<> reportEndpointEvents();
    // How the subscription's entries measured in the last sweep: the measured ones as working,
    // the failed ones as failing (unless just unlocked), the rest left out.
    QCoro::Task<> reportSweptEntries(qint64 subId);

private:
    QString netType() const;
    NetworkContext& context() const;

    Parts parts_;
    std::optional<qint64> lastEntryReportAtMs_;  // monotonic
};

}  // namespace vornak
