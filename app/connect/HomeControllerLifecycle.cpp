// The controller's reactions to what happens around it: the app leaving and coming back on screen,
// the device network, the connection state's own steps, the balancer member that carries the
// traffic, and the review step.
#include "common/AppLifecycle.h"
#include "common/Text.h"
#include "connect/AppStateStore.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "desktop/RunFolder.h"
#include "i18n/UiStrings.h"

#include <QFile>

namespace vornak {

namespace {
// Below a minute the seconds, below an hour the minutes, else hours and minutes.
QString awayText(qint64 ms) {
    // A wall clock set back while the app was hidden gives a negative span, which is shown as zero
    // seconds.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds < 60) return QString::number(seconds) + QStringLiteral(" с");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral(" мин");
    // For example, 3725000 ms is 3725 s, then 62 whole minutes, written as 1 hour and 2 minutes;
    // the leftover 5 seconds are dropped.
    return QString::number(minutes / 60) + QStringLiteral(" ч ") + QString::number(minutes % 60) +
           QStringLiteral(" мин");
}

// A missing path, a file that does not open and broken JSON all come back as an empty result, and
// loadMembersSnapshot then shows no member.
std::optional<QMap<QString, MemberRef>> readRunMembers() {
    const std::optional<QString> path = RunFolder::filePath(QStringLiteral("members.json"));
    if (!path) return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto json = parseJson(file.readAll());
    if (!json) return std::nullopt;
    return parseMembersSnapshot(*json);
}

const QString kAnchorTag = QStringLiteral("anchorProxy");
}  // namespace

AppLifecycle& HomeController::lifecycle() const {
    return parts_.lifecycle ? *parts_.lifecycle : AppLifecycle::instance();
}

FirstRunTip& HomeController::tip() const { return parts_.tip ? *parts_.tip : FirstRunTip::instance(); }

// --- The app on and off screen ---

void HomeController::listenLifecycle() {
    if (disposed_) return;
    // The callback holds a bare this, so the subscription kept in lifecycleSub_ must not outlive
    // the controller.
    lifecycleSub_ = lifecycle().subscribe([this](const AppLifecycleChange& change) {
        if (change.leftScreen())
            onAppHidden();
        else if (change.shown())
            detach(onAppShown());
    });
}

void HomeController::onAppHidden() {
    // Two hides with no logged return between them give one log line, but the second restarts the
    // time from which the absence is measured.
    const bool repeat = minimisedAtMs_.has_value() && !shownLogged_;
    minimisedAtMs_ = clock().epochMs();
    if (repeat) return;
    shownLogged_ = false;
    log(QStringLiteral("приложение: свёрнуто (VPN: ") + memberName(vpnActionState()) + QLatin1Char(')'));
}

void HomeController::logAppShown() {
    // The hide time stays set after a return, so shownLogged_ is what keeps a second shown event
    // from logging the same absence again.
    if (!minimisedAtMs_ || shownLogged_) return;
    shownLogged_ = true;
    log(QStringLiteral("приложение: на экране (было свёрнуто ") + awayText(clock().epochMs() - *minimisedAtMs_) +
        QStringLiteral("; VPN: ") + memberName(vpnActionState()) + QLatin1Char(')'));
}

QCoro::Task<> HomeController::onAppShown() {
    // Taken before the first suspension: the controller may be destroyed while the coroutine
    // waits, so watch has to be tested before active() or any other member is touched.
    const auto watch = lifetime_.watch();
    logAppShown();
    if (!active()) co_return;
    detach(hooks().appShownChecks(*this));
    if (state().tunnelVerifyState == TunnelVerifyState::verified) detach(showHintsWhenReady());
    // The session sync and the network refresh start after this check has finished; its result is
    // dropped here.
    auto asking = hooks().detectForeignVpn(*this);
    (void)co_await asking;
    if (!watch || !active()) co_return;
    detach(syncSession());
    hooks().refreshNetworkOnResume(*this);
}

bool HomeController::isAppInForeground() const { return lifecycle().inForeground(); }

// A missing or unmounted UI counts as covered, so prompts that need a visible home screen hold
// back.
bool HomeController::isHomeCovered() const { return !parts_.ui || !parts_.ui->mounted() || parts_.ui->homeCovered(); }

bool HomeController::isHomeOnScreen() const {
    if (!active() || !parts_.ui || !parts_.ui->mounted()) return false;
    return isAppInForeground() && !isHomeCovered() && tip().homeVisible().value();
}

// --- The device network ---

void HomeController::onNetworkPathChanged(bool usable) { hooks().networkPathChanged(*this, usable); }

void HomeController::setAppliedNetworkKind(NetworkKind kind) {
    // An unknown kind leaves the last known one in place. Kind A, then unknown, then A again
    // records no change, while A, unknown, B stamps the moment B arrives.
    if (kind == NetworkKind::unknown) return;
    if (appliedKind_ != NetworkKind::unknown && appliedKind_ != kind) kindChangedAtMs_ = clock().epochMs();
    appliedKind_ = kind;
}

void HomeController::onNetworkKindChanged(NetworkKind kind) {
    if (disposed_) return;
    // The view state does take unknown, unlike appliedKind_, so the two can differ while the
    // network is undetermined.
    if (state().networkKind != kind) publish({.networkKind = kind});
    if (kind == NetworkKind::unknown) return;
    // Read before setAppliedNetworkKind overwrites it, otherwise the hook would get the new kind
    // twice.
    const NetworkKind previous = appliedKind_;
    setAppliedNetworkKind(kind);
    detach(hooks().networkKindChanged(*this, kind, previous));
}

// --- The connection state ---

void HomeController::onActionState(VpnActionState next) {
    if (disposed_) return;
    // On the first call previous is empty, so starting out idle is not taken for a tunnel that
    // went down.
    const std::optional<VpnActionState> previous = std::exchange(lastAction_, next);
    // Going from connected through disconnecting to idle still counts as a tunnel that was up,
    // while failed to idle does not.
    const bool wasUp = previous == VpnActionState::connected || previous == VpnActionState::disconnecting;
    if (next == VpnActionState::idle) {
        lastIdleAtMs_ = clock().epochMs();
        if (wasUp) detach(maybeShowPingHint(PingHintTrigger::tunnelDown));
    }
    if (next == VpnActionState::connected) {
        onConnectedView();
    } else {
        onDisconnectedView();
        // A verification result holds for one connection, so each state other than connected takes
        // it back to idle.
        if (active() && state().tunnelVerifyState != TunnelVerifyState::idle)
            publish({.tunnelVerifyState = TunnelVerifyState::idle});
    }
}

bool HomeController::isRoutingBusy() const {
    if (disposed_) return false;
    return hooks().searchRunning(*this) || state().startPending;
}

// --- The running entry's and the app-wide selection's names ---

QCoro::Task<> HomeController::setRunningEntry(qint64 entryId) {
    const auto watch = lifetime_.watch();
    QString label;
    if (entryId != 0) {
        // The label at hand goes out together with the new id, so the former entry's name does not
        // linger while the row is read. An id known to neither source goes out with an empty name.
        if (labels_.contains(entryId))
            label = labels_.value(entryId);
        else if (entryId == state().selectedEntryId)
            label = state().selectedEntryName;
    }
    publish({.runningEntryId = entryId, .runningEntryName = label});
    if (entryId == 0 || !parts_.entries) co_return;
    try {
        auto reading = parts_.entries->row(entryId);
        const auto read = co_await reading;
        if (!watch || !active() || !read || !read.value()) co_return;
        rememberEntryPlace(*read.value());
        // Another entry may have become the running one during the read. The place is remembered
        // either way, but the name is published only if it still belongs to the running entry.
        if (state().runningEntryId == entryId) publish({.runningEntryName = read.value()->name});
    } catch (...) {
        // The name shown stays the label.
    }
}

QCoro::Task<> HomeController::setAppSelectionName(qint64 entryId) {
    const auto watch = lifetime_.watch();
    QString name = currentStrings()->autoLabel();
    // The ids 0 and -1 are not looked up and keep the automatic label, as does a controller
    // without an entries part.
    if (entryId != 0 && entryId != -1 && parts_.entries) {
        try {
            auto reading = parts_.entries->row(entryId);
            const auto read = co_await reading;
            if (!watch || !active()) co_return;
            if (read && read.value()) name = read.value()->name;
        } catch (...) {
            // An unreadable row names the automatic choice, as no row does.
        }
    }
    // The watch is tested again because a read that throws skips the check after the await and
    // arrives here through the catch.
    if (watch && active() && state().appSelectionName != name) publish({.appSelectionName = name});
}

// --- The balancer member ---

void HomeController::onConnectedView() {
    members_.reset();
    // Set before loadMembersSnapshot, which uses its presence to choose between the core's member
    // and the anchor.
    currentMemberTag_ = parts_.store->state().activeOutboundTag;
    if (active() && state().balancerMemberTag) publish({.clearBalancerMember = true});
    loadMembersSnapshot();
}

void HomeController::onDisconnectedView() {
    members_.reset();
    currentMemberTag_.reset();
    if (active() && state().balancerMemberTag) publish({.clearBalancerMember = true});
}

void HomeController::loadMembersSnapshot() {
    std::optional<QMap<QString, MemberRef>> snapshot = parts_.readMembers ? parts_.readMembers() : readRunMembers();
    if (!active() || vpnActionState() != VpnActionState::connected) return;
    members_ = std::move(snapshot);
    if (!members_) return;
    // The anchor is assumed only when no tag is known and it is one of at least two members. With
    // anchorProxy alone, or with a tag already reported, applyCurrentMember decides instead.
    if (currentMemberTag_ || !members_->contains(kAnchorTag) || members_->size() < 2) {
        applyCurrentMember();
        return;
    }
    // Until the core's first probes the traffic goes through the anchor, whatever was chosen.
    const MemberRef anchor = members_->value(kAnchorTag);
    const qint64 running = parts_.store->state().runningConfigId;
    if (running != anchor.id) {
        QString line = QStringLiteral("балансировщик: до первых проб ядра трафик идёт через якорь anchorProxy (") +
                       anchor.name + QLatin1Char(')');
        // The chosen entry is matched by id; if the snapshot lacks it, the line names the anchor
        // alone.
        for (const MemberRef& m : *members_) {
            if (m.id != running) continue;
            line += QStringLiteral(", а не через выбранный (") + m.name + QLatin1Char(')');
            break;
        }
        log(line);
    }
    // currentMemberTag_ stays empty here, so the anchor is shown without passing for the core's
    // report, and a later known tag from onMemberTag replaces it.
    setBalancerMember(kAnchorTag, anchor);
}

void HomeController::onMemberTag(const std::optional<QString>& tag) {
    if (vpnActionState() != VpnActionState::connected) return;
    currentMemberTag_ = tag;
    applyCurrentMember();
}

void HomeController::applyCurrentMember() {
    if (!active()) return;
    if (currentMemberTag_) {
        // A tag that the snapshot lacks, or that comes with no snapshot at all, has no name to
        // show, so the member on view stays as it was. A missing tag, in contrast, clears it.
        if (members_ && members_->contains(*currentMemberTag_))
            setBalancerMember(*currentMemberTag_, members_->value(*currentMemberTag_));
        return;
    }
    if (state().balancerMemberTag) publish({.clearBalancerMember = true});
}

void HomeController::setBalancerMember(const QString& tag, const MemberRef& member) {
    if (!active()) return;
    const HomeViewState& view = state();
    if (view.balancerMemberTag == tag && view.balancerMemberName == member.name && view.balancerMemberId == member.id)
        return;
    // Copied out before publish replaces them, since the log line below names both the old and the
    // new member.
    const std::optional<QString> previousTag = view.balancerMemberTag;
    const std::optional<QString> previousName = view.balancerMemberName;
    publish({.balancerMemberTag = tag, .balancerMemberName = member.name, .balancerMemberId = member.id});
    detach(refreshPlace(member.id));
    // The first member after a clear, or a new name under the same tag, is published without a log
    // line.
    if (previousTag && *previousTag != tag) {
        QString line = QStringLiteral("балансировщик: трафик через ") + tag + QStringLiteral(" (") + member.name +
                       QStringLiteral("), был ") + *previousTag;
        if (previousName) line += QStringLiteral(" (") + *previousName + QLatin1Char(')');
        log(line);
    }
}

// --- The review step ---

void HomeController::askReviewIfReady(std::optional<qint64> reviewReferenceMs) {
    // Without a reference time there is no span to measure, so the review is not raised.
    if (!active() || !parts_.ui || !parts_.ui->mounted() || !reviewReferenceMs) return;
    const bool homeVisible = isAppInForeground() && !isHomeCovered() && tip().homeVisible().value();
    const ReviewFacts facts{
        .homeVisible = homeVisible,
        .meteredMode = state().meteredMode,
        .tunnelVerifiedAndConnected =
            state().tunnelVerifyState == TunnelVerifyState::verified && vpnActionState() == VpnActionState::connected,
        .sinceReferenceMs = clock().epochMs() - *reviewReferenceMs,
    };
    // This method only gathers the facts; whether to ask is left to the hook, which is called even
    // when home is not visible.
    hooks().askReview(*this, facts);
}

}  // namespace vornak
