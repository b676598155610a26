// The tunnel health as the SNI failover's host: the failover and the quick pick by ping run on the
// controller's VPN, entries and repair through these answers.
#include "health/repair/TunnelHealth.h"

#include "connect/HomeController.h"
#include "connect/NetworkContext.h"
#include "health/watch/ProbeReports.h"
#include "servers/PingService.h"
#include "servers/ProbePolicy.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

namespace vornak {

QCoro::Task<SwitchOutcome> TunnelHealth::runCountedCheck(std::function<QCoro::Task<SwitchOutcome>()> check) {
    auto running = repair().runCounted(check());
    co_return co_await running;
}

void TunnelHealth::releaseProtocolBanCandidate() {
    HomeRepair& r = repair();
    if (r.pendingProtocolVerdict && r.pendingProtocolVerdict->label)
        log(QStringLiteral("авто: протокол ") + *r.pendingProtocolVerdict->label +
            QStringLiteral(" не запрещаю — вход с ним заработал"));
    r.pendingProtocolVerdict.reset();
    r.protocolEvidenceQueue.clear();
}

// --- SNI ---

QCoro::Task<std::optional<SwitchOutcome>> TunnelHealth::sniFailover(qint64 entryId, HealKind kind) {
    auto self = shared_from_this();
    SniFailover failover(*this, parts_.prober);
    auto running = failover.run(entryId, kind);
    co_return co_await running;
}

QCoro::Task<> TunnelHealth::pickSniByPing() {
    auto self = shared_from_this();
    SniFailover failover(*this, parts_.prober);
    auto running = failover.pickByPing();
    co_await running;
}

bool TunnelHealth::wasSearchedRecently(qint64 entryId) const { return repair().wasSearchedRecently(entryId); }
bool TunnelHealth::balanceByCountry() const {
    if (parts_.balanceByCountry) return parts_.balanceByCountry();
    return home_ && home_->parts().prefs && home_->parts().prefs->read(prefkeys::vnBalanceByCountry).valueOr(false);
}
QCoro::Task<std::optional<CoreConfigRow>> TunnelHealth::row(qint64 entryId) {
    if (!home_ || !home_->parts().entries) co_return std::nullopt;
    auto reading = home_->parts().entries->row(entryId);
    const auto found = co_await reading;
    if (!found) throw std::runtime_error(found.error().toStdString());
    co_return *found;
}
QCoro::Task<bool> TunnelHealth::foreignVpnUp() {
    if (parts_.detectForeignVpn) {
        auto asking = parts_.detectForeignVpn();
        co_return co_await asking;
    }
    co_return repair().isForeignVpnUp();
}
QCoro::Task<bool> TunnelHealth::networkOffline() {
    if (parts_.networkOffline) {
        auto asking = parts_.networkOffline();
        co_return co_await asking;
    }
    auto asking = PingService::instance().isNetworkOffline();
    co_return co_await asking;
}
QCoro::Task<VpnCommandResult> TunnelHealth::requestStop(QString reason) {
    auto stopping = home_->parts().vpn->requestStop(std::move(reason));
    co_return co_await stopping;
}
QCoro::Task<VpnCommandResult> TunnelHealth::restart(QString reason) {
    auto restarting = home_->parts().vpn->restart(std::move(reason));
    co_return co_await restarting;
}
QCoro::Task<VpnCommandResult> TunnelHealth::startEntry(qint64 entryId, bool automation, QString reason) {
    auto starting = home_->parts().vpn->startEntry(entryId, automation, std::move(reason));
    co_return co_await starting;
}
bool TunnelHealth::repairCancelled() const { return repair().repairCancelled; }
void TunnelHealth::setRepairStageReconnecting() { repair().setRepairStage(FixStage::reconnecting); }
void TunnelHealth::finishRepairNoNetwork() { repair().finishRepair(FixResult::noNetwork); }
QCoro::Task<SwitchOutcome> TunnelHealth::testCandidate(CoreConfigRow candidate, int operation) {
    auto testing = repair().testCandidate(std::move(candidate), operation);
    co_return co_await testing;
}
void TunnelHealth::sendSwitchReport(qint64 fromId, qint64 toId, QString reason) {
    if (parts_.switchReport)
        parts_.switchReport(fromId, toId, reason);
    else
        detach(ProbeReports::instance().sendSwitchReport(fromId, toId, reason));
}
void TunnelHealth::setTunnelVerified() { setVerifyState(TunnelVerifyState::verified); }
QCoro::Task<> TunnelHealth::pingEntry(qint64 entryId) {
    if (parts_.pingEntry) {
        auto pinging = parts_.pingEntry(entryId);
        co_await pinging;
        co_return;
    }
    auto reading = row(entryId);
    const std::optional<CoreConfigRow> entry = co_await reading;
    if (!entry) co_return;
    PingPass pass;
    pass.force = true;
    auto measuring = PingService::instance().measureRows({*entry}, AppDatabase::instance(), pass);
    co_await measuring;
}
QString TunnelHealth::loadProbeUrl() const {
    return parts_.loadUrl ? parts_.loadUrl() : vornak::loadProbeUrl(ProbePolicy::current().loadUrl);
}

}  // namespace vornak
