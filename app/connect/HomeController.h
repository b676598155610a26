#pragma once
// The controller of the home screen: it holds the home view, decides when and with which entry the
// tunnel starts, carries out the knob's stop, keeps the chosen entry and the entries' places, and
// keeps the session fresh. One exists for as long as the home screen is shown; once disposed it
// publishes nothing more, and every coroutine it started ends at its next check.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "connect/AccessCtaAction.h"
#include "connect/CountryListController.h"
#include "connect/HomeHooks.h"
#include "connect/HomePorts.h"
#include "connect/HomeViewState.h"
#include "connect/StateHolder.h"
#include "connect/TriedEntries.h"
#include "desktop/VpnActionState.h"
#include "servers/CountryGroups.h"
#include "servers/PingSweepGate.h"
#include "servers/TrafficQuota.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class AppLifecycle;
class AppStateStore;
class FirstRunTip;
class PingService;
class ProbeReporter;
class Preferences;
class PlatformPermissionHelper;
class ToastService;

// A one-shot answer a repair step waits for; completing it with none means "declined".
struct PendingAnswer {
    AsyncEvent done;
    std::optional<QString> answer;
    void complete(std::optional<QString> value) {
        if (done.isSet()) return;
        answer = std::move(value);
        done.set();
    }
};

struct ReconciledSelection {
    qint64 entryId = 0;
    bool changed = false;
    bool operator==(const ReconciledSelection&) const = default;
};

class VORNAK_APP_EXPORT HomeController : public QObject,
                       public StateHolder<HomeViewState>,
                       public AccessCtaHost,
                       public CountryListController {
    Q_OBJECT
public:
    struct Parts {
        AppStateStore* store = nullptr;
        Preferences* prefs = nullptr;
        HomeVpnControl* vpn = nullptr;
        HomeUiHost* ui = nullptr;
        HomeEntryStore* entries = nullptr;
        HomeSession* session = nullptr;
        ToastService* toasts = nullptr;
        std::function<bool()> quotaExhausted = meteredQuotaSpent;
        std::function<NetworkMode()> networkMode = [] { return NetworkMode::unknown; };
        std::function<NetworkKind()> networkKind = [] { return NetworkKind::unknown; };
        // Another application's VPN is up (as last detected).
        std::function<bool()> foreignVpn = [] { return false; };
        EventStream<NetworkKind>* networkKindChanges = nullptr;
        std::function<void()> startNetworkWatch = [] {};
        std::function<void(const QString&)> log{};  // none: the app log
        // None: the process-wide hooks.
        const HomeHooks* hooks = nullptr;
        // Whether init runs at construction (the screen's way); tests start it themselves.
        bool startInit = true;
        // None: the process-wide one (the entry choice's core checks).
        PingService* ping = nullptr;
        // Raised by every sign-out clean-up. None: the process-wide clean-up's.
        ObservableValue<qint64>* dataCleared = nullptr;
        // None: the process-wide ones.
        AppLifecycle* lifecycle = nullptr;
        FirstRunTip* tip = nullptr;
        // The device's network path (true while the system has one); none: no reports.
        ObservableValue<bool>* devicePath = nullptr;
        // The latency passes of the check of all countries, the busy mark they keep and their report.
        // None: the ping service above and the backend's probe reports.
        struct Sweep {
            std::function<void(bool busy)> markBusy;
            std::function<QCoro::Task<Status>(qint64 subId, bool followUp)> pingSubscription;
            std::function<QCoro::Task<>(qint64 subId)> reportEntryProbes;
        };
        std::optional<Sweep> sweep{};
        // A forced network-mode detection beside the check of all countries, not awaited.
        std::function<void()> detectNetworkMode = [] {};
        // "members.json" of the running core; none: the run folder's.
        std::function<std::optional<QMap<QString, MemberRef>>()> readMembers{};
    };

    static inline const QString kKnobReason = QStringLiteral("тумблер");
    static inline const QString kTapReason = QStringLiteral("тап по входу под поднятым туннелем");

    explicit HomeController(Parts parts, QObject* parent = nullptr);
    ~HomeController() override;

    // --- Life ---
    QCoro::Task<> init();
    // Removes every listener, subscription and timer, in a fixed order; afterwards nothing of the
    // controller runs and nothing is published.
    void dispose();
    bool disposed() const { return disposed_; }
    bool active() const { return !disposed_ && isActive(); }

    bool isBusy() const;
    bool isAttemptStale(int operationGeneration) const;
    // The VPN service's count of a person's commands; automatic work notes it when it decides and
    // gives way when it has moved by the time it would act.
    int personCommands() const { return parts_.vpn ? parts_.vpn->personCommands() : 0; }
    void scheduleSessionRefresh();
    QCoro::Task<> syncSession();
    // The notices brought news: the rows may have changed under the choice, and the session with
    // them.
    void onNoticesChanged();
    void showNotice(const QString& text);

    // --- The access banner's button (performAccessCta), through the screen and the session ---
    QCoro::Task<> openPageThenSync(QString route) override;
    bool openScreenByName(const QString& name) override;
    std::optional<QString> supportAddress() const override;
    bool openExternal(const QString& address) override;
    void showNoticeUnlessMuted(const QString& text);
    void openAppSettings();
    int noticeCount() const { return noticeCount_; }

    // --- The chosen entry and its place ---
    struct SelectOptions {
        bool exactEntry = false;
        std::optional<QString> name{};
        bool restartIfRunning = true;
        std::optional<bool> byCountry{};
        bool pickedByAutomation = false;
        std::optional<bool> autoPick{};
    };
    QCoro::Task<> selectEntry(qint64 entryId, SelectOptions options);
    QCoro::Task<> setServerMode(std::optional<bool> byCountry, bool underTunnel, bool sameAsRunning);
    QCoro::Task<> refreshSelectedEntry(qint64 entryId);
    // The watchdog moved the tunnel to another entry: that entry becomes the choice, as picked by
    // automation.
    void onWatchdogSwitch(qint64 entryId, const QString& label);
    void rememberEntryPlace(const CoreConfigRow& row);
    QCoro::Task<> refreshPlace(std::optional<qint64> entryId, bool force = false);
    QCoro::Task<> refindAfterRewrite();
    QCoro::Task<ReconciledSelection> reconcileSelectedEntry();
    QCoro::Task<> pickEntryByPerson(CoreConfigRow row, bool byCountry, bool exact);
    QCoro::Task<> pickAuto(CoreConfigRow best);
    QCoro::Task<bool> isLimitEntryById(qint64 entryId);

    // --- The knob ---
    QCoro::Task<bool> startConnection(QString reason, bool skipPick = false, bool automation = false);
    void cancelPreStartPick();
    QCoro::Task<> handleStartResult(VpnCommandResult result, int noticeCountBefore);
    QCoro::Task<bool> isSelectedLimitEntry();
    QCoro::Task<std::optional<CoreConfigRow>> pickEntryOfKind(bool limit);
    QCoro::Task<> afterCommand();
    // The press: a start while the knob shows off, else the stop (or the cancel of a pending start).
    QCoro::Task<> pressKnob();
    QCoro::Task<> stopByKnob();
    void refreshVpnStatus();
    bool knobShowsOn() const;

    bool picking() const { return picking_; }
    bool pickCancelled() const { return pickCancelled_; }
    std::optional<QDateTime> manualStopAt() const { return manualStopAt_; }
    // The places tried in the current attempt: a person's start clears them; each entry a start or
    // the search tries adds its label, and a new place shows in the view's count.
    TriedEntries& triedEntries() { return tried_; }
    void noteTriedEntry(const CoreConfigRow& row);

    // --- What the country lists ask (the countries tab through its binding) ---
    const HomeViewState& viewState() const override { return state(); }
    [[nodiscard]] Subscription subscribeViewState(std::function<void(const HomeViewState&)> listener) override {
        return subscribe(std::move(listener));
    }
    QCoro::Task<> pickEntry(CoreConfigRow entry, bool countryMode, bool singleServer) override;
    QCoro::Task<> chooseAutomatic(CoreConfigRow entry) override;
    QCoro::Task<> refresh() override;
    QCoro::Task<std::optional<CoreConfigRow>> enterMeteredMode(MeteredEnableSource source) override;
    void notice(const QString& text) override { showNotice(text); }

    // --- Fields the sheets share ---
    double sheetHeight() const override { return sheetHeight_; }
    void setSheetHeight(double height) override { sheetHeight_ = height; }
    std::optional<double> toastLift() const { return toastLift_; }
    void setToastLift(std::optional<double> lift) { toastLift_ = lift; }
    bool repairSheetOpen() const { return repairSheetOpen_; }
    // A close that did not come from the person (a sheet that showed nothing) keeps a waiting
    // answer open: `releaseAnswer` false.
    void setRepairSheetOpen(bool open, bool releaseAnswer = true);
    std::shared_ptr<PendingAnswer> pendingAnswer() const { return pendingAnswer_; }
    void setPendingAnswer(std::shared_ptr<PendingAnswer> answer) { pendingAnswer_ = std::move(answer); }
    bool isRepairAwaitingAnswer() const { return pendingAnswer_ && !pendingAnswer_->done.isSet(); }

    // --- Fields of the mobile network mode and of the health components ---
    bool reconcileDeferred() const { return reconcileDeferred_; }
    void setReconcileDeferred(bool value) { reconcileDeferred_ = value; }
    bool switchToOrdinaryPending() const { return switchToOrdinaryPending_; }
    void setSwitchToOrdinaryPending(bool value) { switchToOrdinaryPending_ = value; }
    // When automation switched the mobile network mode on, whether the search's fallback did, and
    // the network kind then; empty while the mode is a person's (or off).
    struct MeteredAutomation {
        std::optional<qint64> enteredAtMs{};  // wall clock
        bool fromAutoHeal = false;
        NetworkKind kindAtEntry = NetworkKind::unknown;
        bool operator==(const MeteredAutomation&) const = default;
    };
    const MeteredAutomation& meteredAutomation() const { return meteredAutomation_; }
    void setMeteredAutomation(MeteredAutomation value) { meteredAutomation_ = value; }
    // The network kind the controller last applied.
    NetworkKind networkKind() const { return appliedKind_; }
    const HomeHealthSlots& healthSlots() const { return health_; }
    // The composition root fills a slot late where a component needs the finished controller.
    HomeHealthSlots& healthSlots() { return health_; }
    const HomeHooks& hooks() const { return *hooks_; }
    std::optional<std::pair<qint64, QString>> selectionKey() const { return selectionKey_; }

    // --- The entry choice's core checks ---
    // The entries' answers to the core's ping within `limitMs` (rows as stored after the check, for
    // the ids that got an outcome); the knob's cancel of the pick stops it as `cancel` does.
    QCoro::Task<QList<CoreConfigRow>> handshakeCheck(QList<qint64> ids, qint64 limitMs, std::function<bool()> cancel);
    VpnActionState vpnActionState() const;
    qint64 runningConfigId() const;

    // --- The app on and off screen ---
    // The lifecycle listener (start step 8); disposed with the controller.
    void listenLifecycle();
    void onAppHidden();
    QCoro::Task<> onAppShown();
    void logAppShown();
    bool isAppInForeground() const;
    bool isHomeCovered() const;
    bool isHomeOnScreen() const;
    AppLifecycle& lifecycle() const;
    FirstRunTip& tip() const;

    // --- The device network ---
    void onNetworkPathChanged(bool usable);
    void onNetworkKindChanged(NetworkKind kind);
    // When the network kind last changed between two known kinds (wall clock ms).
    std::optional<qint64> kindChangedAtMs() const { return kindChangedAtMs_; }
    void setAppliedNetworkKind(NetworkKind kind);
    std::optional<qint64> networkLostAtMs() const { return networkLostAtMs_; }
    void setNetworkLostAtMs(std::optional<qint64> at) { networkLostAtMs_ = at; }

    // --- Prompts ---
    QCoro::Task<> maybeShowPingHint(PingHintTrigger trigger);
    QCoro::Task<> maybeShowInvitePrompt();
    bool isFirstSessionOfferGuarded() const;
    QCoro::Task<> showHintsWhenReady();
    QCoro::Task<bool> offerAfterFirstSession();
    bool firstLaunchConnectAllowed();
    QCoro::Task<> connectOnFirstLaunch();
    const PingSweepMemory& pingSweepMemory() const { return pingSweep_; }
    bool pingHintRunning() const { return pingHintRunning_; }
    bool hintsRunning() const { return hintsRunning_; }

    // --- Check all countries ---
    QCoro::Task<> checkAllCountries() override;
    QCoro::Task<bool> pingHomeNodes(bool followUp = true);
    QCoro::Task<> raiseAfterCheckAll();
    QCoro::Task<> checkAllSummaryNotice(bool measured, bool wasConnected, std::optional<QDateTime> sweepBefore);

    // --- The balancer member that carries the traffic ---
    void onConnectedView();
    void onDisconnectedView();
    void loadMembersSnapshot();
    void applyCurrentMember();
    void setBalancerMember(const QString& tag, const MemberRef& member);
    void onMemberTag(const std::optional<QString>& tag);

    // --- The running entry's and the app-wide selection's names ---
    QCoro::Task<> setRunningEntry(qint64 entryId);
    QCoro::Task<> setAppSelectionName(qint64 entryId);

    // --- The connection state's own reactions, the routing-busy answer, the review step ---
    void onActionState(VpnActionState next);
    bool isRoutingBusy() const;
    void askReviewIfReady(std::optional<qint64> reviewReferenceMs);

    // The one way to change the view: a copy published while the controller is active.
    void publish(const HomeViewChange& change);

    // --- The neighbours, for the health components that act on the controller's behalf ---
    const Parts& parts() const { return parts_; }

signals:
    void viewChanged();

private:
    QCoro::Task<> runSessionRefresh();
    QCoro::Task<> refindThenSync();
    void onVpnActionState();
    void log(const QString& line) const;
    Preferences& prefs() const { return *parts_.prefs; }
    PlatformPermissionHelper& permissionHelper();

    Parts parts_;
    const HomeHooks* hooks_;
    HomeHealthSlots health_;
    bool disposed_ = false;

    Subscription appStateSub_;
    Subscription toastSub_;
    Subscription noticesSub_;
    Subscription sessionSub_;
    Subscription clearedSub_;
    Subscription kindSub_;
    Subscription watchdogSub_;
    Subscription lifecycleSub_;
    Subscription pathSub_;
    Subscription homeVisibleSub_;
    Subscription memberTagSub_;
    Subscription actionStateSub_;
    std::optional<int> lastActionState_;
    std::optional<VpnActionState> lastAction_;
    std::optional<QString> lastMemberTag_;
    qint64 lastTarget_ = 0;
    qint64 lastAppSelection_ = 0;
    SingleShotTimer refreshTimer_;
    bool noticesSyncRunning_ = false;

    QHash<qint64, QString> labels_;
    QMap<qint64, EntryPlace> places_;
    std::optional<std::pair<qint64, QString>> selectionKey_;

    TriedEntries tried_;
    int noticeCount_ = 0;
    bool picking_ = false;
    bool pickCancelled_ = false;
    std::optional<QDateTime> manualStopAt_;

    bool reconcileDeferred_ = false;
    bool switchToOrdinaryPending_ = false;
    MeteredAutomation meteredAutomation_;
    NetworkKind appliedKind_ = NetworkKind::unknown;
    std::optional<qint64> kindChangedAtMs_;
    std::optional<qint64> networkLostAtMs_;
    std::optional<qint64> minimisedAtMs_;
    bool shownLogged_ = false;

    PingSweepMemory pingSweep_;
    bool pingHintRunning_ = false;
    bool invitePromptRunning_ = false;
    bool hintsRunning_ = false;
    bool firstLaunchTried_ = false;

    std::optional<QMap<QString, MemberRef>> members_;
    std::optional<QString> currentMemberTag_;
    std::optional<qint64> lastIdleAtMs_;

    double sheetHeight_ = 0;
    std::optional<double> toastLift_;
    bool repairSheetOpen_ = false;
    std::shared_ptr<PendingAnswer> pendingAnswer_;

    std::unique_ptr<PlatformPermissionHelper> permission_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
