#pragma once
// The home controller's calls into work that lives in other services (the automatic choice and the
// fast pick, the mobile network mode, the first-launch decision, the tunnel health and its watches,
// the lifecycle handlers, the prompts, the update check). Each slot does nothing, or answers
// "nothing chosen", until the composition root installs the real one.
#include "common/Observable.h"
#include "connect/MeteredSources.h"
#include "servers/CheckAllSummary.h"
#include "servers/NetworkVerdicts.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HomeController;

// Owned by the health components; the controller only holds them for its lifetime.
class TrafficSampler;
class UnlockClock;
class RepairProgressSlot;
class DeferredHint;
class TunnelHealth;
class ControllerChoice;
class MeteredMode;

// What the health components keep for one controller. The controller owns them, so a controller
// made later at the same address never meets the records of one that went away.
struct HomeHealthSlots {
    std::shared_ptr<TrafficSampler> trafficSampler;
    std::shared_ptr<UnlockClock> unlockClock;
    std::shared_ptr<RepairProgressSlot> repairProgress;
    std::shared_ptr<DeferredHint> heldMove;
    std::shared_ptr<TunnelHealth> tunnelHealth;
    // The entry choice's view of the controller (the composition root's).
    std::shared_ptr<ControllerChoice> entryChoice;
    std::shared_ptr<MeteredMode> meteredMode;
};

// The first entry of the wanted kind (limit or ordinary) in the order of the entry ranking.
std::optional<CoreConfigRow> firstRankedEntryOfKind(const QList<CoreConfigRow>& rows, bool limit, NetworkMode mode,
                                                    NetworkKind kind);

// What the review rule needs to know when the review timer fires.
struct ReviewFacts {
    bool homeVisible = false;
    bool meteredMode = false;
    bool tunnelVerifiedAndConnected = false;
    qint64 sinceReferenceMs = 0;
    bool operator==(const ReviewFacts&) const = default;
};

// The items of a controller made without the screens (the app installs the countries list's own):
// one item per country of the stored entries, not responding when none of its entries has a
// measured delay.
QCoro::Task<QList<CheckAllCountryItem>> standInCheckAllItems(HomeController& home);
// The stored entries of the session and of every other subscription, as the controller's store reads them.
QCoro::Task<QList<CoreConfigRow>> storedEntryRows(HomeController& home);
// The controller's own session load (the default of the lists' refresh).
QCoro::Task<> homeSyncSession(HomeController& home);

struct HomeHooks {
    using Action = std::function<QCoro::Task<>(HomeController&)>;
    using Choice = std::function<QCoro::Task<bool>(HomeController&)>;
    using Touch = std::function<void(HomeController&)>;

    static QCoro::Task<> nothing(HomeController&) { co_return; }
    static QCoro::Task<bool> noChoice(HomeController&) { co_return false; }

    std::function<HomeHealthSlots(HomeController&)> makeHealthSlots = [](HomeController&) { return HomeHealthSlots{}; };

    // Before a start: answer whether an entry was chosen (and selected).
    Choice autoChoice = noChoice;
    Choice fastPick = noChoice;
    std::function<std::optional<CoreConfigRow>(const QList<CoreConfigRow>& rows, bool limit, NetworkMode mode,
                                               NetworkKind kind)>
        pickEntryForNetwork = firstRankedEntryOfKind;

    Action reconcileMeteredMode = nothing;
    // The mobile network mode switched on; gives the limit entry it selected, or none.
    std::function<QCoro::Task<std::optional<CoreConfigRow>>(HomeController&, MeteredEnableSource source)>
        enterMeteredMode = [](HomeController&, MeteredEnableSource) -> QCoro::Task<std::optional<CoreConfigRow>> {
        co_return std::nullopt;
    };
    // The mode switched off; gives the ordinary entry it selected, or none.
    std::function<QCoro::Task<std::optional<CoreConfigRow>>(HomeController&, MeteredDisableSource source)>
        leaveMeteredMode = [](HomeController&, MeteredDisableSource) -> QCoro::Task<std::optional<CoreConfigRow>> {
        co_return std::nullopt;
    };
    Action heldMoveCheck = nothing;
    Touch clearHeldMove = [](HomeController&) {};
    std::function<bool(HomeController&)> moveHeld = [](HomeController&) { return false; };
    Action switchToOrdinary = nothing;
    Action firstLaunchDecision = nothing;

    // Init: the watches, the health check and TUN diagnostics of a tunnel already up, the long-lived
    // services, the lifecycle listener, the update check.
    Touch startWatches = [](HomeController&) {};
    Touch resumeConnectedRun = [](HomeController&) {};
    Touch initHomeServices = [](HomeController&) {};
    Touch registerLifecycle = [](HomeController&) {};
    // The automatic update check (after 3 s, at most daily).
    Action autoUpdateCheck = nothing;
    // Each sync: the invite prompt and the ping-sweep hint (trigger "session").
    Action afterSessionPrompts = nothing;
    // The network kind read once while it is still unknown.
    std::function<QCoro::Task<NetworkKind>(HomeController&)> readNetworkKind =
        [](HomeController&) -> QCoro::Task<NetworkKind> { co_return NetworkKind::unknown; };
    // The tunnel watchdog's switches to a replacement entry (its id and label); the controller keeps
    // the subscription until it is disposed.
    using SwitchListener = std::function<void(qint64 entryId, const QString& label)>;
    std::function<Subscription(SwitchListener)> watchdogSwitches = [](SwitchListener) { return Subscription{}; };
    // The account's notices brought news (the events feed has events not seen before: new servers,
    // a plan ended or renewed); the controller keeps the listener until it is disposed.
    std::function<Subscription(std::function<void()>)> noticesChanges = [](std::function<void()>) {
        return Subscription{};
    };
    // The tunnel of this connection was verified (by the health check, the counters or a re-probe).
    Touch tunnelVerified = [](HomeController&) {};
    // Dispose: the health components let go of the controller.
    Touch disposeHealth = [](HomeController&) {};
    // Dispose: the routing-change reconnect no longer asks this controller whether it is busy.
    Touch releaseRoutingBusy = [](HomeController&) {};

    // --- Reactions that live beside the tunnel health ---
    // The app came back on screen: the deferred tunnel check, else the recheck of an unconfirmed
    // tunnel a moment later.
    Action appShownChecks = nothing;
    // The device network path lost or back under the tunnel; a change of the network kind (after the
    // view took it), with the kind the controller applied before.
    std::function<void(HomeController&, bool usable)> networkPathChanged = [](HomeController&, bool) {};
    std::function<QCoro::Task<>(HomeController&, NetworkKind kind, NetworkKind previous)> networkKindChanged =
        [](HomeController&, NetworkKind, NetworkKind) -> QCoro::Task<> { co_return; };
    // A repair, a search for a working server or a tunnel check runs; a search alone.
    std::function<bool(const HomeController&)> healthBusy = [](const HomeController&) { return false; };
    std::function<bool(const HomeController&)> searchRunning = [](const HomeController&) { return false; };
    // The SNI pick after the check of all countries measured.
    Action pickSniByPing = nothing;
    // Another application's VPN is up.
    Choice detectForeignVpn = noChoice;
    // The network kind read again when the app is shown.
    Touch refreshNetworkOnResume = [](HomeController&) {};

    // The lists' pull-to-refresh: the session, then every stored subscription; until the profile
    // service is joined, the session alone.
    Action refreshLists = [](HomeController& home) -> QCoro::Task<> { co_await homeSyncSession(home); };

    // --- Prompts ---
    // The countries list's items after a check of all countries, for its summary.
    std::function<QCoro::Task<QList<CheckAllCountryItem>>(HomeController&)> checkAllItems = standInCheckAllItems;
    // The referral sheet; its answer is not used.
    Choice showReferralSheet = noChoice;
    // The review rule, handed the facts the controller gathered.
    std::function<void(HomeController&, const ReviewFacts&)> askReview = [](HomeController&, const ReviewFacts&) {};
    // Whether the session lists locked servers (the offer after the first session is not made then).
    std::function<bool(HomeController&)> lockedServersListed = [](HomeController&) { return false; };
};

// Process-wide: the composition root installs them before the home screen makes its controller.
void installHomeHooks(HomeHooks hooks);
const HomeHooks& homeHooks();

// Navigation that does not need the screen that asked for it (a sign-out found by a sync must reach
// the sign-in even when the home screen is gone). Dropped once the app shuts down.
void installAppNavigator(std::function<void(const QString& route)> navigate);
void navigateApp(const QString& route);
void markAppShuttingDown(bool shuttingDown = true);

}  // namespace vornak
