#include "backend/SessionSync.h"

#include "backend/ApiClient.h"
#include "backend/ApiEndpointManager.h"
#include "backend/SessionFailureDiagnostics.h"
#include "backend/VpnCommandLog.h"
#include "common/Clock.h"
#include "log/AppLog.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

namespace {
constexpr qint64 kPipelineVersion = 9;
}  // namespace

QString toString(SessionSyncStatus status) {
    switch (status) {
        case SessionSyncStatus::success: return QStringLiteral("SessionSyncStatus.success");
        case SessionSyncStatus::network: return QStringLiteral("SessionSyncStatus.network");
        case SessionSyncStatus::notLoggedIn: return QStringLiteral("SessionSyncStatus.notLoggedIn");
        case SessionSyncStatus::noServers: return QStringLiteral("SessionSyncStatus.noServers");
        case SessionSyncStatus::parserRejected: return QStringLiteral("SessionSyncStatus.parserRejected");
    }
    return {};
}

struct SessionSync::Flight {
    std::shared_ptr<detail::Outcome<SessionSyncResult>> out = std::make_shared<detail::Outcome<SessionSyncResult>>();
    quint64 generation = 0;
};

SessionSync& SessionSync::instance() {
    static SessionSync sync(ApiClient::instance(), AppDatabase::instance(), Preferences::instance());
    return sync;
}

SessionSync::SessionSync(ApiClient& api, AppDatabase& db, Preferences& prefs) : api_(api), db_(db), prefs_(prefs) {
    log_ = [](const QString& line) { appLog(line); };
}

SessionSync::~SessionSync() { lifetime_.invalidate(); }

void SessionSync::setHooks(SessionSyncHooks hooks) { hooks_ = std::move(hooks); }

void SessionSync::setEntriesApply(EntriesApply apply) { entriesApply_ = std::move(apply); }

void SessionSync::log(const QString& line) const {
    if (log_) log_(line);
}

std::optional<SessionData> SessionSync::currentData() const {
    if (!data_ || dataGeneration_ != api_.sessionGeneration()) return std::nullopt;
    return data_;
}

std::optional<bool> SessionSync::showMeteredTab() const {
    if (showMeteredTabGeneration_ != api_.sessionGeneration()) return std::nullopt;
    return showMeteredTab_;
}

bool SessionSync::showMeteredTabForView() const {
    if (const auto current = currentData()) return current->showMeteredTab;
    return showMeteredTab().value_or(true);
}

AccessInfo SessionSync::access() const {
    const auto current = currentData();
    return current ? current->access : AccessInfo{};
}

qint64 SessionSync::refreshInterval() const {
    const auto current = currentData();
    return std::clamp<qint64>(current ? current->ttl : 0, kMinRefreshSeconds, kMaxRefreshSeconds);
}

// ---- single flight ----

std::function<void()> SessionSync::clearerOf(std::shared_ptr<Flight>* slot, std::shared_ptr<Flight> flight) {
    std::weak_ptr<Flight> weak = flight;
    auto watch = lifetime_.watch();
    return [slot, weak, watch]() {
        if (!watch) return;
        auto held = weak.lock();
        if (held && *slot == held) slot->reset();
    };
}

std::shared_ptr<SessionSync::Flight> SessionSync::startLoad(bool force) {
    auto flight = std::make_shared<Flight>();
    flight->generation = api_.sessionGeneration();
    inFlight_ = flight;
    detach(detail::drive<SessionSyncResult>(load(force), flight->out, clearerOf(&inFlight_, flight)));
    return flight;
}

QCoro::Task<SessionSyncResult> SessionSync::await(std::shared_ptr<Flight> flight) {
    co_await flight->out->done.wait();
    co_return flight->out->get();
}

QCoro::Task<SessionSyncResult> SessionSync::forcedAfter(std::shared_ptr<Flight> previous) {
    co_await previous->out->done.wait();
    auto waiting = await(startLoad(true));
    co_return co_await waiting;
}

QCoro::Task<SessionSyncResult> SessionSync::sync(bool force) {
    std::shared_ptr<Flight> flight;
    if (!inFlight_ || inFlight_->generation != api_.sessionGeneration()) {
        flight = startLoad(force);
    } else if (!force) {
        flight = inFlight_;
    } else {
        if (!forcedFollowUp_) {
            auto follow = std::make_shared<Flight>();
            follow->generation = inFlight_->generation;
            forcedFollowUp_ = follow;
            detach(detail::drive<SessionSyncResult>(forcedAfter(inFlight_), follow->out,
                                                    clearerOf(&forcedFollowUp_, follow)));
            flight = follow;
        } else {
            flight = forcedFollowUp_;
        }
    }
    auto waiting = await(std::move(flight));
    co_return co_await waiting;
}

// ---- one load ----

QString SessionSync::failureLine(const QString& vpnStateThen, int commandCountThen, int commandThen, qint64 stepMs) {
    const SessionFetchDiagnostics& fetch = api_.lastSessionFetch();
    QString line = QStringLiteral("/session: провал (сеть/сервер");
    if (fetch.status != 0) line += QStringLiteral(", http ") + QString::number(fetch.status);
    line += QLatin1Char(')');
    if (!fetch.errorText.isEmpty()) line += QStringLiteral(" — ") + fetch.errorText;
    SessionFailureFacts facts;
    if (fetch.endpoint) {
        facts.endpointKind = fetch.endpoint->kind;
        facts.endpointPosition = api_.endpointManager().endpointPosition(*fetch.endpoint);
        facts.requestMs = fetch.durationMs;
    }
    facts.vpnServiceStarted = hooks_.vpnServiceStarted && hooks_.vpnServiceStarted();
    facts.vpnStateThen = vpnStateThen;
    facts.vpnStateNow = hooks_.vpnActionStateName ? hooks_.vpnActionStateName() : QStringLiteral("idle");
    facts.commandsDuring = VpnCommandLog::instance().commandsSince(commandCountThen);
    facts.runningCommandThen = commandThen;
    facts.stepMs = stepMs;
    return line + sessionFailureDiagnostics(facts);
}

QCoro::Task<SessionSyncResult> SessionSync::load(bool force) {
    SessionSyncResult result;
    try {
        const quint64 generation = api_.sessionGeneration();
        const qint64 started = clock().monotonicMs();
        const bool pipelineOutdated = prefs_.read(prefkeys::vnPipelineVersion).valueOr(0) != kPipelineVersion;
        const std::optional<SessionData> current = currentData();
        const bool revisionMismatch =
            current && prefs_.read(prefkeys::vnSessionRevision).valueOr(0) != current->revision;
        const QString vpnStateThen = hooks_.vpnActionStateName ? hooks_.vpnActionStateName() : QStringLiteral("idle");
        const int commandCountThen = VpnCommandLog::instance().count();
        const int commandThen = VpnCommandLog::instance().last();
        const bool full = force || !current || current->meteredQuota.has_value() || pipelineOutdated || revisionMismatch;

        auto fetching = api_.fetchSession(full);
        std::optional<SessionData> answer = co_await fetching;
        const qint64 stepMs = clock().monotonicMs() - started;
        lastSessionStatus_ = api_.lastSessionFetch().status;

        // A refresh refused during this very load resets the session and so changes the generation
        // too; that is the backend signing the account out, not an answer for an earlier account.
        const bool refusedHere = api_.sessionGeneration() != generation && !answer && !api_.isSignedIn() &&
                                 api_.signedOutByServer();
        if (api_.sessionGeneration() != generation && !refusedHere) {
            log(QStringLiteral("/session: ответ для прошлого аккаунта — отброшен"));
            co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, {}};
        }
        if (!answer && !refusedHere && api_.takeNotModified()) {
            if (hooks_.vpnUpOrStarting && hooks_.vpnUpOrStarting()) {
                auto checking = hasStoredOutbounds();
                if (!co_await checking) {
                    auto stopping = stopTunnelAccessRevoked(QStringLiteral("строк конфигов нет при 304"));
                    co_await stopping;
                }
            }
            auto sweeping = removeGhostRows();
            co_await sweeping;
            co_return SessionSyncResult{SessionSyncStatus::success, currentData(), {}};
        }
        if (!answer && api_.takeSignedOutByServer()) {
            log(QStringLiteral("/session: refresh отозван панелью — выходим из аккаунта"));
            if (hooks_.clearAppData) {
                auto clearing = hooks_.clearAppData();
                (void)co_await clearing;
            }
            signedOutByServer_ = true;
            co_return SessionSyncResult{SessionSyncStatus::notLoggedIn, std::nullopt, {}};
        }
        if (!answer) {
            if (api_.isSignedIn()) {
                log(failureLine(vpnStateThen, commandCountThen, commandThen, stepMs));
                co_return SessionSyncResult{SessionSyncStatus::network, std::nullopt, {}};
            }
            log(QStringLiteral("/session: не залогинены"));
            co_return SessionSyncResult{SessionSyncStatus::notLoggedIn, std::nullopt, {}};
        }

        auto applying = apply(std::move(*answer));
        result = co_await applying;
        if (revisionMismatch) db_.notifyTablesChanged({schema::coreConfig().name, schema::subscription().name});
        syncCounter_.set(syncCounter_.value() + 1);
        if (hooks_.startProbeReport) hooks_.startProbeReport();
    } catch (const std::exception& e) {
        result = SessionSyncResult{SessionSyncStatus::network, std::nullopt, QString::fromUtf8(e.what())};
    } catch (...) {
        result = SessionSyncResult{SessionSyncStatus::network, std::nullopt, QStringLiteral("unknown error")};
    }
    co_return result;
}

// ---- apply ----

QCoro::Task<SessionSyncResult> SessionSync::apply(SessionData session) {
    if (session.forceLogout) {
        const QString reason =
            session.logoutReason.isEmpty() ? QStringLiteral("причина не прислана") : session.logoutReason;
        log(ApiClient::brandPrefix() + QStringLiteral(" /session: force_logout (") + reason +
            QStringLiteral(") — выходим из аккаунта"));
        auto resetting = api_.resetSession();
        co_await resetting;
        if (hooks_.clearAppData) {
            auto clearing = hooks_.clearAppData();
            (void)co_await clearing;
        }
        signedOutByServer_ = true;
        co_return SessionSyncResult{SessionSyncStatus::notLoggedIn, std::nullopt, {}};
    }
    const quint64 generation = api_.sessionGeneration();
    data_ = session;
    dataGeneration_ = generation;
    dataVersion_.set(dataVersion_.value() + 1);
    showMeteredTab_ = session.showMeteredTab;
    showMeteredTabGeneration_ = generation;
    (void)prefs_.write(prefkeys::vnShowMeteredTab, session.showMeteredTab);
    (void)prefs_.write(prefkeys::vnResidenceLocked, session.residenceLocked);
    reconcileResidence(session, generation);
    if (!entriesApply_) co_return SessionSyncResult{SessionSyncStatus::success, std::move(session), {}};
    auto applying = entriesApply_(std::move(session), generation);
    co_return co_await applying;
}

void SessionSync::restoreShowMeteredTab() {
    const quint64 generation = api_.sessionGeneration();
    const auto stored = prefs_.read(prefkeys::vnShowMeteredTab);
    if (generation != api_.sessionGeneration() || currentData()) return;
    showMeteredTab_ = stored ? *stored : std::nullopt;
    showMeteredTabGeneration_ = generation;
}

QCoro::Task<> SessionSync::stopTunnelAccessRevoked(QString reason) {
    try {
        if (hooks_.stopVpn) {
            auto stopping = hooks_.stopVpn(QStringLiteral("панель: доступ снят"));
            co_await stopping;
        }
        log(QStringLiteral("/session: доступ снят панелью (") + reason + QStringLiteral(") — туннель остановлен"));
        if (hooks_.notifyAccessRevoked) hooks_.notifyAccessRevoked();
    } catch (...) {
    }
}

bool SessionSync::isPlanLimitReached() const {
    if (const std::optional<SessionData> data = currentData()) return data->deviceLimit > 0 && data->deviceUsed >= data->deviceLimit;
    return lastSessionStatus_ == 409;
}

void SessionSync::onPlanEntryUnavailable(qint64 entryId, const QString& name, bool mobileQuotaOut) const {
    if (hooks_.onPlanEntryUnavailable) hooks_.onPlanEntryUnavailable(entryId, name, mobileQuotaOut);
}

void SessionSync::clear() {
    data_.reset();
    showMeteredTab_.reset();
    // The last answer was for the account that is gone (a 409 of it would read as the next one's
    // device limit).
    lastSessionStatus_ = -1;
    dataVersion_.set(dataVersion_.value() + 1);
}

// ---- residence ----

void SessionSync::reconcileResidence(const SessionData& session, quint64 generation) {
    try {
        const auto owner = prefs_.read(prefkeys::vnResidenceOwner);
        const auto account = prefs_.accountKey();
        if (!owner || !account) return;
        if (!owner->isEmpty() && !account->isEmpty() && *owner != *account) {
            log(QStringLiteral("страна: на устройстве ответ другого аккаунта — сброшен"));
            (void)prefs_.setResidenceCountry(QString());
            (void)prefs_.write(prefkeys::vnResidencePending, false);
            (void)prefs_.write(prefkeys::vnResidenceRejected, QString());
        }
        const auto stored = prefs_.read(prefkeys::vnResidenceCountry);
        const auto pending = prefs_.read(prefkeys::vnResidencePending);
        const auto rejected = prefs_.read(prefkeys::vnResidenceRejected);
        const auto ownerNow = prefs_.read(prefkeys::vnResidenceOwner);
        if (!stored || !pending || !rejected || !ownerNow) return;
        const ResidenceSyncAction action = decideResidenceAction(ResidenceFacts{
            *stored, session.residenceLocked, !ownerNow->isEmpty(), *pending, *rejected, session.residenceCountry});
        if (api_.sessionGeneration() != generation) return;
        switch (action) {
            case ResidenceSyncAction::reask:
                log(QStringLiteral("страна: ответ «") + *stored + QStringLiteral("» старой сборки — спросим заново"));
                (void)prefs_.setResidenceCountry(QString());
                (void)prefs_.write(prefkeys::vnResidencePending, false);
                break;
            case ResidenceSyncAction::resend:
                detach(api_.sendResidence(*stored));
                break;
            case ResidenceSyncAction::adoptServer:
                (void)prefs_.setResidenceCountry(session.residenceCountry);
                (void)prefs_.write(prefkeys::vnResidencePending, false);
                break;
            case ResidenceSyncAction::none:
                if (!stored->isEmpty() && *stored == session.residenceCountry)
                    (void)prefs_.write(prefkeys::vnResidencePending, false);
                break;
        }
    } catch (...) {
    }
}

}  // namespace vornak
