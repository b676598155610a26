// The controller's life: construction and the start order, the subscriptions and the timer it owns,
// the session refresh and disposal.
#include "connect/HomeController.h"

#include "common/ToastService.h"
#include "connect/AccountDataCleaner.h"
#include "connect/AppStateStore.h"
#include "connect/FirstRunTip.h"
#include "connect/PlatformPermissionHelper.h"
#include "i18n/UiStrings.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
HomeViewState initialView(const AppState& app) {
    HomeViewState view;
    if (app.selectedConfigId == 0 || app.selectedConfigId == -1) view.appSelectionName = currentStrings()->autoLabel();
    return view;
}
}  // namespace

HomeController::HomeController(Parts parts, QObject* parent)
    : QObject(parent),
      StateHolder<HomeViewState>(initialView(parts.store->state())),
      parts_(std::move(parts)),
      hooks_(parts_.hooks ? parts_.hooks : &homeHooks()) {
    health_ = hooks().makeHealthSlots(*this);
    if (parts_.startInit) detach(init());
}

HomeController::~HomeController() { dispose(); }

void HomeController::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

void HomeController::publish(const HomeViewChange& change) {
    if (disposed_) return;
    if (emitIfActive(state().copyWith(change))) emit viewChanged();
}

PlatformPermissionHelper& HomeController::permissionHelper() {
    if (!permission_) {
        permission_ = std::make_unique<PlatformPermissionHelper>(PlatformPermissionHelper::Parts{
            .ui = parts_.ui,
            .recheck = [this] { refreshVpnStatus(); },
        });
    }
    return *permission_;
}

QCoro::Task<> HomeController::init() {
    const auto watch = lifetime_.watch();
    // 1. Notices raised by services count, so a failed start that a service already told about is
    //    not told twice.
    if (parts_.toasts) {
        toastSub_ = parts_.toasts->subscribe([this](const QString& text) {
            ++noticeCount_;
            showNotice(text);
        });
    }
    watchdogSub_ = hooks().watchdogSwitches([this](qint64 id, const QString& label) { onWatchdogSwitch(id, label); });
    hooks().startWatches(*this);
    permissionHelper().watch();
    // The tip's loop also starts when the home page comes into view with a verified tunnel.
    homeVisibleSub_ = tip().homeVisible().subscribe([this](const bool& visible) {
        if (visible && active() && state().tunnelVerifyState == TunnelVerifyState::verified)
            detach(showHintsWhenReady());
    });

    // 2. A tunnel that is already up gets its health check and diagnostics, and its balancer member.
    lastAction_ = parts_.store->state().vpnActionState;
    if (parts_.store->state().vpnActionState == VpnActionState::connected) {
        hooks().resumeConnectedRun(*this);
        onConnectedView();
    }

    // 3.
    lastActionState_ = static_cast<int>(parts_.store->state().vpnActionState);
    appStateSub_ = parts_.store->subscribe([this](const AppState& app) {
        // The running entry is written apart from the state change that announces it.
        const bool stateChanged = lastActionState_ != static_cast<int>(app.vpnActionState);
        lastActionState_ = static_cast<int>(app.vpnActionState);
        if (stateChanged || app.runningConfigId != state().runningEntryId || app.targetConfigId != lastTarget_) {
            lastTarget_ = app.targetConfigId;
            onVpnActionState();
        }
        if (app.selectedConfigId != lastAppSelection_) {
            lastAppSelection_ = app.selectedConfigId;
            detach(setAppSelectionName(app.selectedConfigId));
        }
    });
    // The app-wide selection of this build is never stored: its name is the automatic choice's.
    lastAppSelection_ = parts_.store->state().selectedConfigId;
    detach(setAppSelectionName(-1));
    actionStateSub_ = parts_.store->subscribe([this](const AppState& app) {
        if (lastAction_ != app.vpnActionState) onActionState(app.vpnActionState);
    });
    lastMemberTag_ = parts_.store->state().activeOutboundTag;
    memberTagSub_ = parts_.store->subscribe([this](const AppState& app) {
        if (lastMemberTag_ == app.activeOutboundTag) return;
        lastMemberTag_ = app.activeOutboundTag;
        onMemberTag(app.activeOutboundTag);
    });

    // 4.
    hooks().initHomeServices(*this);

    // 5. Not awaited: the first-launch decision follows the sync on its own.
    detach([](HomeController* self, LifetimeGuard::Watch w) -> QCoro::Task<> {
        auto syncing = self->syncSession();
        co_await syncing;
        if (!w || !self->active()) co_return;
        auto deciding = self->hooks().firstLaunchDecision(*self);
        co_await deciding;
    }(this, watch));

    // 6.
    noticesSub_ = hooks().noticesChanges([this] { onNoticesChanged(); });
    // A session load or a sign-out clean-up may have rewritten the rows under the choice.
    if (parts_.session)
        sessionSub_ = parts_.session->subscribeChanges([this] {
            emit viewChanged();
            if (active()) detach(refindAfterRewrite());
        });
    // A sign-out wiped the account's entries and state under the page.
    ObservableValue<qint64>& cleared =
        parts_.dataCleared ? *parts_.dataCleared : AccountDataCleaner::instance().dataClearedCounter();
    clearedSub_ = cleared.subscribe([this](const qint64&) {
        emit viewChanged();
        if (active()) detach(refindAfterRewrite());
    });

    // 7.
    scheduleSessionRefresh();

    // 8.
    hooks().registerLifecycle(*this);

    // 9.
    parts_.startNetworkWatch();
    appliedKind_ = parts_.networkKind();
    if (appliedKind_ != state().networkKind) publish({.networkKind = appliedKind_});
    if (parts_.networkKindChanges)
        kindSub_ =
            parts_.networkKindChanges->subscribe([this](const NetworkKind& kind) { onNetworkKindChanged(kind); });
    if (parts_.devicePath)
        pathSub_ = parts_.devicePath->subscribe([this](const bool& usable) { onNetworkPathChanged(usable); });
    if (appliedKind_ == NetworkKind::unknown) {
        auto reading = hooks().readNetworkKind(*this);
        const NetworkKind read = co_await reading;
        if (!watch || !active()) co_return;
        if (read != NetworkKind::unknown && appliedKind_ == NetworkKind::unknown) {
            appliedKind_ = read;
            publish({.networkKind = read});
        }
    }

    // 11.
    try {
        const qint64 lastId = prefs().read(prefkeys::lastConfigId).valueOr(0);
        const bool autoPick = prefs().read(prefkeys::vnAutoPick).valueOr(false);
        const bool metered = prefs().read(prefkeys::vnMeteredMode).valueOr(false);
        const bool meteredByAuto = metered && prefs().read(prefkeys::vnMeteredByAuto).valueOr(false);
        const bool pickedByAutomation = prefs().read(prefkeys::vnPickedByAutomation).valueOr(false);
        if (parts_.session) parts_.session->restoreShowMeteredTab();
        if (active()) {
            publish({.selectedEntryId = lastId,
                     .meteredMode = metered,
                     .meteredByAuto = meteredByAuto,
                     .showMeteredTab = parts_.session ? parts_.session->showMeteredTabForView() : true,
                     .autoPick = autoPick,
                     .pickedByAutomation = pickedByAutomation});
            auto refreshing = refreshSelectedEntry(lastId);
            co_await refreshing;
            if (!watch || !active()) co_return;
            auto reconciling = hooks().reconcileMeteredMode(*this);
            co_await reconciling;
            if (!watch || !active()) co_return;
        }
    } catch (...) {
        if (!watch) co_return;
    }

    // 12.
    if (!active()) co_return;
    auto checking = hooks().autoUpdateCheck(*this);
    co_await checking;
}

void HomeController::onVpnActionState() {
    const AppState& app = parts_.store->state();
    // While a start is on its way the entry it targets stands for the one that will run.
    qint64 running = app.runningConfigId;
    if (running == 0 &&
        (app.vpnActionState == VpnActionState::connecting || app.vpnActionState == VpnActionState::connected))
        running = app.targetConfigId;
    if (running != state().runningEntryId) detach(setRunningEntry(running));
}

void HomeController::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // The order keeps every handler that could still fire behind one already removed: first what
    // other services ask of the controller, last the streams that drive it.
    // 1. The repair and the health rounds with their timers; the routing-busy answer.
    hooks().disposeHealth(*this);
    hooks().releaseRoutingBusy(*this);
    // 2.
    noticesSub_.reset();
    clearedSub_.reset();
    sessionSub_.reset();
    homeVisibleSub_.reset();
    // 3.
    refreshTimer_.stop();
    lifecycleSub_.reset();
    // 4.
    kindSub_.reset();
    pathSub_.reset();
    watchdogSub_.reset();
    memberTagSub_.reset();
    // 7.
    toastSub_.reset();
    appStateSub_.reset();
    actionStateSub_.reset();
    // 9.
    if (permission_) permission_->dispose();
    closeStream();
}

bool HomeController::isBusy() const {
    return state().startPending || parts_.store->state().vpnBusy || (parts_.vpn && parts_.vpn->busyCount() >= 1);
}

bool HomeController::isAttemptStale(int operationGeneration) const {
    return !active() || !parts_.vpn || operationGeneration != parts_.vpn->operationId() ||
           parts_.store->state().vpnActionState != VpnActionState::connected;
}

void HomeController::scheduleSessionRefresh() {
    refreshTimer_.stop();
    if (disposed_) return;
    const qint64 seconds = parts_.session ? parts_.session->refreshIntervalSeconds() : 300;
    refreshTimer_.start(seconds * 1000, [this] { detach(runSessionRefresh()); });
}

QCoro::Task<> HomeController::runSessionRefresh() {
    const auto watch = lifetime_.watch();
    if (!active()) co_return;
    auto syncing = syncSession();
    co_await syncing;
    if (!watch || !active()) co_return;
    scheduleSessionRefresh();
}

QCoro::Task<> HomeController::syncSession() {
    const auto watch = lifetime_.watch();
    // The sign-out below must reach the sign-in even once this controller is gone, so the
    // process-wide pieces it needs are taken before the wait.
    HomeSession* session = parts_.session;
    AppStateStore* store = parts_.store;
    if (!session) co_return;
    try {
        store->setRefreshing(true);
        auto syncing = session->sync(true);
        co_await syncing;
        store->setRefreshing(false);

        if (session->takeSignedOut()) {
            if (watch && active()) {
                auto reconciling = hooks().reconcileMeteredMode(*this);
                co_await reconciling;
            }
            navigateApp(QStringLiteral("/login"));
            co_return;
        }
        if (!watch || !active()) co_return;

        const AccessInfo access = session->access();
        const AccessInfo& old = state().access;
        const bool sameAccess = access.vpnEnabled == old.vpnEnabled && access.reason == old.reason;
        publish({.showMeteredTab = session->showMeteredTabForView(),
                 .access = access,
                 .accessNoticeDismissed = sameAccess && state().accessNoticeDismissed});

        auto refinding = refindAfterRewrite();
        co_await refinding;
        if (!watch || !active()) co_return;
        auto running = refreshPlace(state().runningEntryId, true);
        co_await running;
        if (!watch || !active()) co_return;
        auto member = refreshPlace(state().balancerMemberId, true);
        co_await member;
        if (!watch || !active()) co_return;
        auto prompting = hooks().afterSessionPrompts(*this);
        co_await prompting;
    } catch (...) {
        store->setRefreshing(false);
    }
}

void HomeController::onNoticesChanged() {
    // News that comes while the sync it asked for still runs is that sync's to bring: notices that
    // change with every sync must not start the next one.
    if (!active() || noticesSyncRunning_) return;
    detach(refindThenSync());
}

QCoro::Task<> HomeController::refindThenSync() {
    const auto watch = lifetime_.watch();
    noticesSyncRunning_ = true;
    auto refinding = refindAfterRewrite();
    co_await refinding;
    if (watch && active()) {
        auto syncing = syncSession();
        co_await syncing;
    }
    if (watch) noticesSyncRunning_ = false;
}

void HomeController::showNotice(const QString& text) {
    if (disposed_ || !parts_.ui || !parts_.ui->mounted()) return;
    parts_.ui->showToast(text, toastLift_);
}

QCoro::Task<> HomeController::openPageThenSync(QString route) {
    if (disposed_ || !parts_.ui || !parts_.ui->mounted()) co_return;
    const auto watch = lifetime_.watch();
    auto opening = parts_.ui->openPageUntilBack(std::move(route));
    co_await opening;
    if (!watch || disposed_) co_return;
    auto syncing = syncSession();
    co_await syncing;
}

bool HomeController::openScreenByName(const QString& name) { return parts_.ui && parts_.ui->openScreenByName(name); }

std::optional<QString> HomeController::supportAddress() const {
    return parts_.session ? parts_.session->supportAddress() : std::nullopt;
}

bool HomeController::openExternal(const QString& address) { return parts_.ui && parts_.ui->openExternal(address); }

void HomeController::showNoticeUnlessMuted(const QString& text) {
    if (repairSheetOpen_) return;
    showNotice(text);
}

void HomeController::openAppSettings() {
    if (parts_.ui) parts_.ui->openAppSettings();
}

void HomeController::setRepairSheetOpen(bool open, bool releaseAnswer) {
    repairSheetOpen_ = open;
    if (!open && releaseAnswer && isRepairAwaitingAnswer()) pendingAnswer_->complete(std::nullopt);
}

void HomeController::refreshVpnStatus() {
    if (!parts_.vpn) return;
    detach([](HomeVpnControl* vpn) -> QCoro::Task<> {
        try {
            auto refreshing = vpn->refreshStatus();
            co_await refreshing;
        } catch (...) {
            // The status is read again on the next event; a failed refresh changes nothing.
        }
    }(parts_.vpn));
}

}  // namespace vornak
