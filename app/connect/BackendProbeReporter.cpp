#include "connect/BackendProbeReporter.h"

#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/SessionData.h"
#include "common/Clock.h"
#include "common/Text.h"
#include "connect/NetworkContext.h"
#include "core/config/ConfigEnums.h"
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "servers/RouteKeys.h"
#include "servers/ThrottledEntriesStore.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

QString probeReportKindName(ProbeReportKind kind) {
    switch (kind) {
        case ProbeReportKind::apiEndpoint:
            return QStringLiteral("apiEndpoint");
        case ProbeReportKind::freeze:
            return QStringLiteral("freeze");
        case ProbeReportKind::load:
            return QStringLiteral("load");
        case ProbeReportKind::networkMode:
            return QStringLiteral("networkMode");
        case ProbeReportKind::parserReject:
            return QStringLiteral("parserReject");
        case ProbeReportKind::serverCheck:
            return QStringLiteral("serverCheck");
        case ProbeReportKind::switchInput:
            return QStringLiteral("switchInput");
    }
    return {};
}

BackendProbeReporter& BackendProbeReporter::instance() {
    static BackendProbeReporter reporter;
    return reporter;
}

BackendProbeReporter::BackendProbeReporter() : BackendProbeReporter(Parts{}) {}
BackendProbeReporter::BackendProbeReporter(Parts parts) : parts_(std::move(parts)) {}

NetworkContext& BackendProbeReporter::context() const {
    return parts_.context ? *parts_.context : NetworkContext::instance();
}

bool BackendProbeReporter::signedIn() const {
    try {
        return parts_.signedIn ? parts_.signedIn() : ApiClient::instance().isSignedIn();
    } catch (...) {
        return false;
    }
}

QString BackendProbeReporter::netType() const {
    const NetworkKind kind = context().kind;
    return networkTypeTagOf(kind != NetworkKind::unknown ? kind : readNetworkKind(parts_.interfaceNames));
}

Json BackendProbeReporter::buildReport(std::vector<Json> results) {
    return Json{{"net_type", toStd(netType())},
                {"net_mode", toStd(memberName(context().mode))},
                {"results", Json(std::move(results))}};
}

QCoro::Task<bool> BackendProbeReporter::postProbes(ProbeReportKind, Json body, std::optional<QDateTime>) {
    try {
        if (parts_.post) {
            auto posting = parts_.post(std::move(body));
            co_await posting;
        } else {
            auto posting = ApiClient::instance().postWithRetry(QStringLiteral("/me/probes"), std::move(body));
            co_await posting;
        }
    } catch (...) {
    }
    co_return true;
}

QCoro::Task<> BackendProbeReporter::postProbes(Json report, QString) {
    auto posting = postProbes(ProbeReportKind::parserReject, std::move(report));
    co_await posting;
}

QCoro::Task<> BackendProbeReporter::reportEntryProbes(qint64 subId) {
    if (!parts_.entryReport) {
        auto reporting = reportSweptEntries(subId);
        co_await reporting;
        co_return;
    }
    try {
        auto reporting = parts_.entryReport(subId);
        co_await reporting;
    } catch (...) {
    }
}

QCoro::Task<> BackendProbeReporter::reportEndpointEvents() {
    try {
        if (!signedIn()) co_return;
        ApiEndpointManager& manager = parts_.endpoints ? *parts_.endpoints : ApiEndpointManager::instance();
        const QList<Json> events = manager.drainReports();
        if (events.isEmpty()) co_return;
        std::vector<Json> results;
        for (const Json& e : events) {
            Json r = Json::object();
            r["tag"] = "api:" + toStd(sessionjson::text(e, "endpoint"));
            r["kind"] = e.value("kind", Json());
            r["event"] = "probe";
            const Json ok = e.value("ok", Json());
            r["ok"] = ok;
            r["method"] = "GET";
            if (ok != Json(true)) {
                const QString error = sessionjson::text(e, "error");
                r["err"] = error.isEmpty() ? std::string("error") : toStd(error);
            }
            results.push_back(std::move(r));
        }
        auto posting = postProbes(ProbeReportKind::apiEndpoint, buildReport(std::move(results)));
        co_await posting;
    } catch (...) {
    }
}

QCoro::Task<> BackendProbeReporter::reportSweptEntries(qint64 subId) {
    try {
        const qint64 now = clock().monotonicMs();
        if (subId <= 0 || !signedIn()) co_return;
        if (lastEntryReportAtMs_ && now - *lastEntryReportAtMs_ < kEntryReportSpacingMs) co_return;
        AppDatabase& db = parts_.database ? *parts_.database : AppDatabase::instance();
        auto reading = db.coreConfigDao().outboundsOfSubscription(subId);
        const auto stored = co_await reading;
        if (!stored) co_return;
        QList<CoreConfigRow> rows = *stored;
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        ThrottledEntriesStore& throttledStore =
            parts_.throttled ? *parts_.throttled : ThrottledEntriesStore::instance();
        const QSet<QString> throttled = throttledStore.activeTags();
        const LockedServers& locked = parts_.locked ? *parts_.locked : LockedServers::instance();

        std::vector<Json> results;
        for (const CoreConfigRow& row : rows) {
            if (row.tags.contains(limitMarker())) continue;
            const std::optional<QString> tag = firstOutboundTagCopy(row);
            if (!tag) continue;
            const qint64 delay = row.delay;
            // Working means an answer under 9 s; a slower one, the bridge's 9000 (no answer) and
            // the unmeasured are left out, and so is a failure of an entry unlocked seconds ago.
            const bool ok = delay >= 1 && delay <= 8999;
            if (!ok && (delay < 10000 || locked.inUnlockGrace(*tag))) continue;
            Json r = Json::object();
            r["tag"] = toStd(*tag);
            r["transport"] = toStd(memberName(routeTransportOfRow(row)));
            r["event"] = "probe";
            r["ok"] = ok;
            if (ok) r["latency_ms"] = delay;
            r["method"] = "GET";
            if (ok && throttled.contains(*tag)) r["throttled"] = true;
            if (!ok) r["err"] = delay < 11000 ? "error" : "timeout";
            results.push_back(std::move(r));
        }
        if (results.empty()) co_return;
        Preferences& prefs = parts_.prefs ? *parts_.prefs : Preferences::instance();
        const auto sweptAt = prefs.read(prefkeys::vnLastPingSweepAt);
        auto posting = postProbes(ProbeReportKind::serverCheck, buildReport(std::move(results)),
                                  sweptAt ? *sweptAt : std::nullopt);
        if (co_await posting) lastEntryReportAtMs_ = clock().monotonicMs();
    } catch (...) {
    }
}

}  // namespace vornak
