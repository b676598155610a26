#include "servers/SessionEntries.h"

#include "backend/ApiClient.h"
#include "common/Clock.h"
#include "common/Text.h"
#include "core/config/ConfigEnums.h"
#include "core/links/OutboundJson.h"
#include "servers/TunnelReaction.h"
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "servers/PingService.h"
#include "servers/ProbePolicy.h"
#include "servers/ProbeReporter.h"
#include "servers/ProfilesService.h"
#include "servers/SniPools.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/Preferences.h"

#include <QCoreApplication>
#include <algorithm>
#include <coroutine>

namespace vornak {
namespace {

constexpr qint64 kNeverMeasured = 9000;
constexpr qint64 kPipelineVersion = 9;
constexpr qsizetype kYieldEvery = 64;
constexpr qint64 kNoServerSort = qint64(1) << 30;
const QString kOutboundType = QStringLiteral("outbound");

struct EventLoopTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle]() { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

QString withoutWhitespace(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

QString tagOrQuestion(const Json& outbound) {
    if (outbound.is_object()) {
        const auto it = outbound.find("tag");
        if (it != outbound.end() && it->is_string() && !it->get<std::string>().empty())
            return QString::fromStdString(it->get<std::string>());
    }
    return QStringLiteral("?");
}

QString tagOrQuestion(const XrayOutbound& outbound) {
    return outbound.tag && !outbound.tag->isEmpty() ? *outbound.tag : QStringLiteral("?");
}

// The row writing runs inside the database's transaction; its arguments live in the frame.
QCoro::Task<Status> writeSessionRows(SessionSync* sync, DbTransaction& tx, qint64 subId, QList<ServerEntry> rows,
                                     QHash<QString, qint64> delays, qint64 target,
                                     std::shared_ptr<SessionSync::WriteRowsResult> out, std::function<bool()> current) {
    // The transaction may have waited for another one; a sign-out meanwhile must not bring the
    // previous account's rows back.
    if (!current()) co_return failure(QStringLiteral("session changed before the rows were written"));
    auto writing = sync->writeRows(tx, subId, std::move(rows), std::move(delays), target);
    auto written = co_await writing;
    if (!written) co_return unexpected(written.error());
    *out = std::move(*written);
    co_return Status{};
}

QCoro::Task<bool> storedSubscriptionsExist() {
    const QList<SubscriptionRow> rows = co_await listSubscriptionRows();
    co_return !rows.isEmpty();
}

}  // namespace

QCoro::Task<> yieldToEventLoop() { co_await EventLoopTurn{}; }

QString normalisedTag(const QString& tag) { return withoutWhitespace(tag); }

void clearProfileWhitespace(OutboundProfile& p) {
    for (QString* field : {&p.name,
                           &p.address,
                           &p.port,
                           &p.id,
                           &p.encryption,
                           &p.reverseTag,
                           &p.vmessId,
                           &p.socksUser,
                           &p.httpUser,
                           &p.tag,
                           &p.xhttpHost,
                           &p.xhttpPath,
                           &p.grpcAuthority,
                           &p.grpcServiceName,
                           &p.wsPath,
                           &p.wsHost,
                           &p.httpupgradeHost,
                           &p.httpupgradePath,
                           &p.serverName,
                           &p.pinnedPeerCertSha256,
                           &p.verifyPeerCertByName,
                           &p.echConfigList,
                           &p.realityKey,
                           &p.shortId,
                           &p.mldsa65Verify,
                           &p.spiderX,
                           &p.dialerProxy,
                           &p.interfaceName,
                           &p.tryDelayMs,
                           &p.interleave,
                           &p.maxConcurrentTry})
        *field = withoutWhitespace(*field);
    // A secret may hold blanks of its own; only a copy-and-paste margin is noise.
    for (QString* secret : {&p.ssPassword, &p.trojanPassword, &p.socksPass, &p.httpPass, &p.hysteriaAuth})
        *secret = secret->trimmed();
    for (QStringList* list : {&p.rawPaths, &p.rawHosts}) {
        QStringList kept;
        for (const QString& item : *list)
            if (QString cleaned = withoutWhitespace(item); !cleaned.isEmpty()) kept << cleaned;
        *list = kept;
    }
}

ServerEntry entryValuesOf(const OutboundProfile& profile) {
    XrayConfig config;
    config.outbounds = std::vector<XrayOutbound>{profile.toOutbound()};
    ServerEntry entry;
    entry.name = profile.name;
    entry.type = kOutboundType;
    entry.tags = QStringList{wireValue(profile.protocol), wireValue(profile.network), wireValue(profile.security)}.join(
        QLatin1Char(','));
    entry.data = std::optional<QString>(QString::fromLatin1(encodeBase64(dumpJsonBytes(config.toJson(), 2))));
    entry.delay = kNeverMeasured;
    entry.subId = 0;
    return entry;
}

QCoro::Task<OutboundImportResult> importOutboundsFromConfig(XrayConfig config, YieldFn yield) {
    OutboundImportResult result;
    if (!config.outbounds) co_return result;
    const std::vector<XrayOutbound>& outbounds = *config.outbounds;
    for (size_t i = 0; i < outbounds.size(); ++i) {
        if (i > 0 && i % kYieldEvery == 0 && yield) co_await yield();
        const XrayOutbound& outbound = outbounds[i];
        try {
            OutboundProfile profile;
            const Expected<bool> filled = profile.fillFromOutbound(outbound);
            if (!filled || !*filled) {
                result.rejected << tagOrQuestion(outbound);
                continue;
            }
            clearProfileWhitespace(profile);
            result.entries << entryValuesOf(profile);
        } catch (...) {
            result.rejected << tagOrQuestion(outbound);
        }
    }
    co_return result;
}

QList<ServerEntry> hideUnavailableEntries(const QList<ServerEntry>& entries, const QList<SessionServer>& servers) {
    if (servers.isEmpty()) return entries;
    QHash<QString, const SessionServer*> byTag;
    for (const SessionServer& server : servers) byTag.insert(normalisedTag(server.tag), &server);
    QList<std::pair<qint64, ServerEntry>> kept;
    for (const ServerEntry& entry : entries) {
        const SessionServer* server = byTag.value(entry.name.value_or(QString()));
        if (server && (!server->available || server->locked)) continue;
        kept.append({server ? server->sort : kNoServerSort, entry});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<ServerEntry> out;
    out.reserve(kept.size());
    for (auto& [sort, entry] : kept) out << std::move(entry);
    return out;
}

QSet<QString> usableOutboundTags(const SessionData& session) {
    QSet<QString> hidden;
    for (const SessionServer& server : session.servers)
        if (server.locked || !server.available) hidden.insert(normalisedTag(server.tag));
    QSet<QString> usable;
    for (const Json& outbound : session.outbounds) {
        if (!outbound.is_object()) continue;
        const auto it = outbound.find("tag");
        if (it == outbound.end() || !it->is_string() || it->get<std::string>().empty()) continue;
        const QString tag = normalisedTag(QString::fromStdString(it->get<std::string>()));
        if (!hidden.contains(tag)) usable.insert(tag);
    }
    return usable;
}

// ---- the entries part ----

SessionEntries::SessionEntries(SessionSync& sync, ApiClient& api, AppDatabase& db, Preferences& prefs,
                               SessionEntriesParts parts)
    : sync_(sync),
      api_(api),
      db_(db),
      prefs_(prefs),
      parts_(std::move(parts)),
      meteredLog_([this](const QString& line) { log(line); }) {
    if (!parts_.reporter) parts_.reporter = &RecordingProbeReporter::instance();
    if (!parts_.lockedServers) parts_.lockedServers = &LockedServers::instance();
    if (!parts_.sniPools) parts_.sniPools = &SniPools::instance();
    if (!parts_.trafficQuota) parts_.trafficQuota = &TrafficQuota::instance();
    if (!parts_.hasSubscriptions) parts_.hasSubscriptions = storedSubscriptionsExist;
    if (!parts_.probeAuto) parts_.probeAuto = [] { return ProbePolicy::current().mode == ProbeMode::auto_; };
    if (!parts_.pingSubscription)
        parts_.pingSubscription = [](qint64 subId) { return PingService::instance().pingSubscription(subId); };
    if (!parts_.yield) parts_.yield = yieldToEventLoop;
}

void SessionEntries::install() {
    sync_.setEntriesApply(
        [this](SessionData session, quint64 generation) { return apply(std::move(session), generation); });
}

void SessionEntries::log(const QString& line) const {
    if (parts_.log) parts_.log(line);
}

bool SessionEntries::overtaken(quint64 generation) const { return api_.sessionGeneration() != generation; }

SessionSyncResult SessionEntries::dropped() const {
    log(QStringLiteral("/session: ответ для прошлого аккаунта — отброшен"));
    return SessionSyncResult{SessionSyncStatus::network, std::nullopt, {}};
}

QCoro::Task<SessionSyncResult> SessionEntries::apply(SessionData session, quint64 generation) {
    meteredLog_.logMeteredMode(session);
    if (parts_.listenTrafficQuota) parts_.listenTrafficQuota();
    parts_.trafficQuota->update(session.meteredQuota);

    auto reacting = reactToSessionEntries(session, false);
    const bool stoppedFirst = co_await reacting;
    if (overtaken(generation)) co_return dropped();

    parts_.lockedServers->markRecentlyUnlocked(lockedServersFromSession(session.servers));
    parts_.sniPools->updateFromSession(session.servers);

    if (session.hasOutbounds() && session.revision == prefs_.read(prefkeys::vnSessionRevision).valueOr(0) &&
        prefs_.read(prefkeys::vnPipelineVersion).valueOr(0) == kPipelineVersion) {
        auto checking = sync_.hasStoredOutbounds();
        const bool stored = co_await checking;
        if (overtaken(generation)) co_return dropped();
        if (stored) {
            if (!stoppedFirst) {
                auto again = reactToSessionEntries(session, true);
                co_await again;
                if (overtaken(generation)) co_return dropped();
            }
            auto sweeping = sync_.removeGhostRows();
            co_await sweeping;
            co_return SessionSyncResult{SessionSyncStatus::success, std::move(session), {}};
        }
    }

    if (!session.hasOutbounds()) {
        log(QStringLiteral("/session: пусто (rev=") + QString::number(session.revision) +
            QStringLiteral(", подписка=") + session.subscription.status + QStringLiteral(", устройства=") +
            QString::number(session.deviceUsed) + QLatin1Char('/') + QString::number(session.deviceLimit) +
            QLatin1Char(')'));
        auto deleting = deleteStaleSessionRows();
        const Status deleted = co_await deleting;
        if (overtaken(generation)) co_return dropped();
        if (!deleted) co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, deleted.error()};
        (void)prefs_.write(prefkeys::vnSessionRevision, session.revision);
        co_return SessionSyncResult{SessionSyncStatus::noServers, std::move(session), {}};
    }

    const std::vector<Json> flat = flattenOutbounds(session.outbounds);
    QStringList skipped;
    std::vector<XrayOutbound> typed;
    for (const Json& outbound : flat) {
        if (outboundLacksEndpoint(outbound)) {
            skipped << tagOrQuestion(outbound);
            continue;
        }
        Expected<XrayOutbound> read = XrayOutbound::readWithExtras(outbound);
        if (!read) {
            skipped << tagOrQuestion(outbound);
            continue;
        }
        typed.push_back(std::move(*read));
    }
    XrayConfig config;
    config.outbounds = std::move(typed);
    auto importing = importOutboundsFromConfig(std::move(config), parts_.yield);
    OutboundImportResult imported = co_await importing;
    if (overtaken(generation)) co_return dropped();

    const QStringList rejected = skipped + imported.rejected;
    if (!rejected.isEmpty()) {
        log(QStringLiteral("/session: парсер отбросил ") + QString::number(rejected.size()) + QStringLiteral(" из ") +
            QString::number(flat.size()) + QStringLiteral(" outbound (rev=") + QString::number(session.revision) +
            QStringLiteral("): ") + rejected.join(QStringLiteral(", ")));
        reportParserRejects(rejected);
    }
    if (imported.entries.isEmpty()) {
        sync_.setParserRejected(true);
        co_return SessionSyncResult{SessionSyncStatus::parserRejected, std::move(session), {}};
    }
    sync_.setParserRejected(false);

    // Servers are matched by the entry's name, which lost its white space with the profile.
    QList<SessionServer> servers = session.servers;
    for (SessionServer& server : servers) server.tag = normalisedTag(server.tag);
    OutboundTransportMap transports;
    const OutboundTransportMap raw = outboundTransportMap(flat);
    for (auto it = raw.begin(); it != raw.end(); ++it) transports.insert(normalisedTag(it.key()), it.value());
    const QList<ServerEntry> entries =
        relabelEntriesFromSession(hideUnavailableEntries(imported.entries, servers), servers, transports);

    auto ensuring = ensureSessionSubscription(entries.size());
    const Expected<qint64> subId = co_await ensuring;
    if (overtaken(generation)) co_return dropped();
    if (!subId) co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, subId.error()};
    auto keying = currentEntryKey();
    const std::optional<QString> previousKey = co_await keying;
    if (overtaken(generation)) co_return dropped();
    auto remembering = delaysByTag(*subId);
    const Expected<QHash<QString, qint64>> delays = co_await remembering;
    if (overtaken(generation)) co_return dropped();
    if (!delays) co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, delays.error()};
    const qint64 target = sync_.hooks().targetConfigId ? sync_.hooks().targetConfigId() : 0;

    auto written = std::make_shared<SessionSync::WriteRowsResult>();
    SessionSync* sync = &sync_;
    const qint64 sub = *subId;
    std::function<bool()> current = [this, generation] { return !overtaken(generation); };
    auto writing = db_.transaction([sync, sub, entries, delays = *delays, target, written, current](DbTransaction& tx) {
        return writeSessionRows(sync, tx, sub, entries, delays, target, written, current);
    });
    const Status status = co_await writing;
    if (overtaken(generation)) co_return dropped();
    if (!status) co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, status.error()};

    (void)prefs_.write(prefkeys::vnSessionRevision, session.revision);
    (void)prefs_.write(prefkeys::vnPipelineVersion, kPipelineVersion);

    auto restoring = restoreChosenEntry(written->ids, entries, previousKey);
    co_await restoring;
    if (overtaken(generation)) co_return dropped();

    if (!stoppedFirst) {
        auto again = reactToSessionEntries(session, true);
        co_await again;
        if (overtaken(generation)) co_return dropped();
    }
    if (parts_.probeAuto()) startSweep(*subId);
    co_return SessionSyncResult{SessionSyncStatus::success, std::move(session), {}};
}

void SessionEntries::startSweep(qint64 subId) {
    auto ping = parts_.pingSubscription;
    ProbeReporter* reporter = parts_.reporter;
    detach([](auto ping, ProbeReporter* reporter, qint64 subId) -> QCoro::Task<> {
        try {
            auto sweeping = ping(subId);
            (void)co_await sweeping;
            auto reporting = reporter->reportEntryProbes(subId);
            co_await reporting;
        } catch (...) {
        }
    }(std::move(ping), reporter, subId));
}

void SessionEntries::reportParserRejects(const QStringList& rejected) {
    if (rejected.isEmpty() || !api_.isSignedIn()) return;
    try {
        std::vector<Json> results;
        for (const QString& tag : rejected)
            results.push_back(Json{{"tag", (QStringLiteral("parse:") + tag).toStdString()},
                                   {"event", "probe"},
                                   {"ok", false},
                                   {"method", "PARSE"},
                                   {"err", "unsupported"}});
        ProbeReporter* reporter = parts_.reporter;
        Json report = reporter->buildReport(std::move(results));
        detach([](ProbeReporter* reporter, Json report) -> QCoro::Task<> {
            try {
                auto posting = reporter->postProbes(std::move(report), QStringLiteral("parserReject"));
                co_await posting;
            } catch (...) {
            }
        }(reporter, std::move(report)));
    } catch (...) {
    }
}

QCoro::Task<bool> SessionEntries::reactToSessionEntries(SessionData session, bool allowReplace) {
    const SessionSyncHooks& hooks = sync_.hooks();
    if (!hooks.vpnUpOrStarting || !hooks.vpnUpOrStarting()) co_return false;
    auto checking = parts_.hasSubscriptions();
    if (co_await checking) co_return false;

    const qint64 runningId = hooks.runningConfigId ? hooks.runningConfigId() : 0;
    std::optional<CoreConfigRow> runningRow;
    std::optional<QString> runningTag;
    if (runningId >= 1) {
        auto reading = db_.coreConfigDao().byId(runningId);
        const auto row = co_await reading;
        if (row && *row) {
            runningRow = **row;
            runningTag = outboundTagOfRowCached(**row);
        }
    }
    switch (decideTunnelReaction(session.access.vpnEnabled, usableOutboundTags(session), session.hasOutbounds(),
                                 runningTag)) {
        case TunnelReaction::stop: {
            QString reason;
            if (session.access.vpnEnabled)
                reason = QStringLiteral("входов нет");
            else
                reason = session.access.reason.isEmpty() ? QStringLiteral("vpn_enabled=false") : session.access.reason;
            auto stopping = sync_.stopTunnelAccessRevoked(reason);
            co_await stopping;
            co_return true;
        }
        case TunnelReaction::reconnect: {
            if (!allowReplace) co_return false;
            const bool limitRow = runningRow && isLimitEntry(*runningRow);
            const bool exceeded = runningRow && isExceededStatus(limitRow, parts_.trafficQuota->value());
            if (hooks.runUnderVpnGuard) {
                auto replacing = hooks.runUnderVpnGuard(runningId, runningTag.value_or(QStringLiteral("?")), exceeded);
                co_await replacing;
            }
            co_return false;
        }
        case TunnelReaction::keep:
            break;
    }
    co_return false;
}

QCoro::Task<> SessionEntries::restoreChosenEntry(QList<qint64> ids, QList<ServerEntry> entries,
                                                 std::optional<QString> previousKey) {
    if (ids.isEmpty()) co_return;
    const bool hadKey = previousKey && !previousKey->isEmpty();
    if (hadKey) {
        for (qsizetype j = 0; j < ids.size() && j < entries.size(); ++j) {
            const ServerEntry& entry = entries[j];
            if (!entry.tags || entry.tags->isEmpty()) continue;
            const std::optional<QString> data = entry.data ? *entry.data : std::nullopt;
            if (entryKeyOfRow(data, *entry.tags) == previousKey) {
                (void)prefs_.write(prefkeys::lastConfigId, ids[j]);
                co_return;
            }
        }
    }
    const qint64 last = prefs_.read(prefkeys::lastConfigId).valueOr(0);
    if (last > 0 && ids.contains(last)) co_return;
    (void)prefs_.write(prefkeys::lastConfigId, ids.first());
    // The sync chose this entry, also on the first sign-in when there was no choice before: the
    // place card must not say the person picked it.
    (void)prefs_.write(prefkeys::vnPickedByAutomation, true);
    const QString name = entries.isEmpty() || !entries.first().name || entries.first().name->isEmpty()
                             ? QStringLiteral("?")
                             : *entries.first().name;
    if (!hadKey)
        log(QStringLiteral("/session: выбора не было — выбран первый вход «") + name + QStringLiteral("»"));
    else
        log(QStringLiteral("/session: прежний выбранный вход в списке не найден — выбран первый «") + name +
            QStringLiteral("» (строк ") + QString::number(ids.size()) + QLatin1Char(')'));
}

QCoro::Task<std::optional<QString>> SessionEntries::currentEntryKey() {
    const qint64 last = prefs_.read(prefkeys::lastConfigId).valueOr(0);
    if (last <= 0) co_return std::nullopt;
    auto reading = db_.coreConfigDao().byId(last);
    const auto row = co_await reading;
    if (!row || !*row) co_return std::nullopt;
    co_return entryKeyOfRow((*row)->data, (*row)->tags);
}

QCoro::Task<Expected<QHash<QString, qint64>>> SessionEntries::delaysByTag(qint64 subId) {
    auto reading = db_.coreConfigDao().outboundsOfSubscription(subId);
    const auto rows = co_await reading;
    if (!rows) co_return unexpected(rows.error());
    QHash<QString, qint64> delays;
    for (const CoreConfigRow& row : *rows) {
        if (row.delay == kNeverMeasured) continue;
        if (const auto tag = outboundTagOfRowCached(row)) delays.insert(*tag, row.delay);
    }
    co_return delays;
}

QCoro::Task<Expected<qint64>> SessionEntries::ensureSessionSubscription(qint64 entryCount) {
    const qint64 stored = prefs_.read(prefkeys::vnSessionSubId).valueOr(0);
    if (stored > 0) {
        auto reading = db_.subscriptionDao().byId(stored);
        const auto row = co_await reading;
        if (!row) co_return unexpected(row.error());
        if (*row) co_return stored;
    }
    SubscriptionValues values = SubscriptionValues::forInsert(
        ApiClient::brandPrefix(), QStringLiteral("vornak://session"), clock().nowLocal(), entryCount);
    auto inserting = db_.subscriptionDao().insert(values);
    const auto id = co_await inserting;
    if (!id) co_return unexpected(id.error());
    if (Status s = prefs_.write(prefkeys::vnSessionSubId, *id); !s) co_return unexpected(s.error());
    co_return *id;
}

QCoro::Task<Status> SessionEntries::deleteStaleSessionRows() {
    const qint64 subId = prefs_.read(prefkeys::vnSessionSubId).valueOr(0);
    if (subId <= 0) co_return Status{};
    const qint64 running = prefs_.read(prefkeys::runningConfigId).valueOr(0);
    auto deleting = db_.coreConfigDao().deleteSubscriptionRowsExcept(subId, running);
    const auto deleted = co_await deleting;
    if (!deleted) co_return unexpected(deleted.error());
    co_return Status{};
}

}  // namespace vornak
