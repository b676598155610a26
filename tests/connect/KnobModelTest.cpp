// Seeded random event sequences against a small model of the knob. The oracle reads only what the
// controller publishes and what reached the VPN service, never the controller's own flags. A failing
// seed is printed; set VORNAK_KNOB_SEED to replay that one sequence alone.
#include "ConnectTestSupport.h"
#include "HomeTestKit.h"
#include "health/choice/HeldMove.h"
#include "health/choice/MeteredMode.h"
#include "servers/TrafficQuota.h"

#include <gtest/gtest.h>

#include <random>

using namespace vornak;
using namespace vornak::test;

namespace {

enum class Phase { none, picking, pickCancelled, starting, stopping };

#define KNOB_EVENTS(X)                                                                                               \
    X(press)                                                                                                         \
    X(automation)                                                                                                    \
    X(tap) X(pickLimit) X(pickEnd) X(answerSuccess) X(answerFailed) X(answerSuperseded) X(answerWaiting) X(status)   \
        X(access) X(spentQuota) X(noEntry) X(signOut) X(rewrite) X(watchdogDecides) X(watchdogActs) X(meteredByAuto) \
            X(meteredByPerson) X(hide) X(show) X(pathLost) X(pathBack) X(kindChange) X(sync) X(checkAll)             \
                X(firstSyncEnd) X(dispose)

enum class Ev {
#define X(e) e,
    KNOB_EVENTS(X)
#undef X
};

const char* name(Ev e) {
    switch (e) {
#define X(e)    \
    case Ev::e: \
        return #e;
        KNOB_EVENTS(X)
#undef X
    }
    return "?";
}

// Commands and answers come more often than the rarer turns of the world around them.
constexpr Ev kEvents[] = {Ev::press,         Ev::press,         Ev::press,         Ev::automation,
                          Ev::tap,           Ev::pickLimit,     Ev::pickEnd,       Ev::pickEnd,
                          Ev::answerSuccess, Ev::answerSuccess, Ev::answerFailed,  Ev::answerSuperseded,
                          Ev::answerWaiting, Ev::status,        Ev::access,        Ev::spentQuota,
                          Ev::noEntry,       Ev::signOut,       Ev::rewrite,       Ev::watchdogDecides,
                          Ev::watchdogActs,  Ev::watchdogActs,  Ev::meteredByAuto, Ev::meteredByPerson,
                          Ev::hide,          Ev::show,          Ev::pathLost,      Ev::pathBack,
                          Ev::kindChange,    Ev::sync,          Ev::checkAll,      Ev::firstSyncEnd,
                          Ev::dispose};

VpnPendingCommand expectedCommand(Phase p) {
    switch (p) {
        case Phase::none:
            return VpnPendingCommand::none;
        case Phase::picking:
        case Phase::starting:
            return VpnPendingCommand::start;
        case Phase::pickCancelled:
        case Phase::stopping:
            return VpnPendingCommand::stop;
    }
    return VpnPendingCommand::none;
}

bool allowedStep(VpnPendingCommand from, VpnPendingCommand to) {
    using P = VpnPendingCommand;
    return from == to || (from == P::none && (to == P::start || to == P::stop)) ||
           (from == P::start && (to == P::none || to == P::stop)) || (from == P::stop && to == P::none);
}

CoreConfigRow entry(qint64 id, const QString& tag, bool limit = false) {
    const QString label = limit ? QStringLiteral("x") + QChar(kLabelSeparator) + limitMarker() : QString();
    CoreConfigRow r = entryRow({.id = id, .tag = tag, .tags = label});
    r.name = tag;
    return r;
}

constexpr qint64 kLimitId = 3;

QuotaInfo meteredQuota(bool spent) {
    QuotaInfo q;
    q.mode = QStringLiteral("metered");
    q.state = spent ? QStringLiteral("exceeded") : QStringLiteral("ok");
    q.limitBytes = 2LL << 30;
    return q;
}

// Runs one sequence; gives the first broken rule, or an empty text.
std::string runSequence(unsigned seed, int length) {
    FakeClockFixture time;
    HomeRig rig(true);
    rig.entries.put(entry(1, QStringLiteral("a")));
    rig.entries.put(entry(2, QStringLiteral("b")));
    rig.entries.put(entry(kLimitId, QStringLiteral("l"), true));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    (void)rig.prefs.write(prefkeys::vnAutoPick, true);
    rig.vpn.hold = true;
    rig.autoChoiceGate.close();
    // The mobile network mode as the composition root joins it; the automation switches it on, the
    // spent quota and the reconcile of each sync switch it off.
    TrafficQuota quota{[](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }};
    quota.update(meteredQuota(false));
    addMeteredModeHooks(rig.hooks, [&quota](HomeController&) {
        return MeteredModeParts{.quota = &quota, .pingIds = [](QList<qint64>) -> QCoro::Task<> { co_return; }};
    });
    addHeldMoveHooks(rig.hooks);
    HomeHooks::SwitchListener watchdog;
    rig.hooks.watchdogSwitches = [&watchdog](HomeHooks::SwitchListener listener) {
        watchdog = std::move(listener);
        return Subscription{};
    };

    rig.hooks.registerLifecycle = [](HomeController& h) { h.listenLifecycle(); };
    int pathChanges = 0;
    int kindChanges = 0;
    rig.hooks.networkPathChanged = [&pathChanges](HomeController&, bool) { ++pathChanges; };
    rig.hooks.networkKindChanged = [&kindChanges](HomeController&, NetworkKind, NetworkKind) -> QCoro::Task<> {
        ++kindChanges;
        co_return;
    };
    ObservableValue<bool> devicePath{true};
    EventStream<NetworkKind> kinds;
    (void)rig.prefs.write(prefkeys::vnSessionSubId, 1);
    // The priming screen was just shown: the first sync's end may connect once.
    rig.tip.notePrimingShown(vornak::clock().epochMs());

    HomeController::Parts parts = rig.make(false)->parts();
    parts.devicePath = &devicePath;
    parts.networkKindChanges = &kinds;
    auto home = std::make_unique<HomeController>(parts);
    {
        auto initing = home->init();
        if (!drain(initing)) return "init did not end";
    }
    const QString firstLaunchReason = QStringLiteral("первый запуск: после подготовки к разрешению");
    int firstLaunchChances = 1;
    bool onWifi = false;

    Phase phase = Phase::none;
    bool connected = false;
    bool accessOk = true;
    bool autoPick = true;
    bool disposed = false;
    qint64 bId = 2;                        // the backend's rewrite gives entry "b" another id
    std::optional<int> watchdogDecidedAt;  // the service's count of a person's commands then
    bool personSpoke = false;              // the model saw a person's command since that decision
    bool ordinaryPending = false;          // a spent quota left "Авто" of the ordinary group to the next sync
    bool moveHeld = false;                 // a person's switch-on waits for the running command's end
    VpnPendingCommand lastSeen = home->state().pendingCommand;
    std::string broken;
    int publishedAfterDispose = 0;
    Subscription watching = home->subscribe([&](const HomeViewState& v) {
        if (disposed) ++publishedAfterDispose;
        if (broken.empty() && !allowedStep(lastSeen, v.pendingCommand))
            broken = "pending command jumped from " + toString(lastSeen).toStdString() + " to " +
                     toString(v.pendingCommand).toStdString();
        lastSeen = v.pendingCommand;
    });
    // Starts of the limit entry that a press or a tap decided while the quota was spent. (A person
    // who picks the limit entry while a start is still choosing gets what they picked.)
    int limitStartsOnSpentQuota = 0;
    size_t startsSeen = 0;
    std::vector<QCoro::Task<>> tasks;

    std::mt19937 random(seed);
    std::string trail;
    for (int i = 0; i < length && broken.empty(); ++i) {
        Ev ev = kEvents[random() % std::size(kEvents)];
        // Disposal may come at any point; most sequences keep the controller to the end.
        if (ev == Ev::dispose && random() % 4 != 0) ev = Ev::status;
        const size_t callsBefore = rig.vpn.calls.size();
        trail += std::string(name(ev)) + " ";

        const auto startCount = [&] {
            return std::count_if(rig.vpn.calls.begin(), rig.vpn.calls.end(),
                                 [](const auto& c) { return c->what == QLatin1String("start"); });
        };
        const qsizetype startsBefore = startCount();
        const qsizetype toastsBefore = rig.ui.toasts.size();
        const qint64 selectedBefore = home->state().selectedEntryId;
        const bool modeBefore = home->state().meteredMode;
        const bool wasCancelled = phase == Phase::pickCancelled;
        const bool answering = phase == Phase::starting || phase == Phase::stopping;
        const bool commandFailed = ev == Ev::answerFailed || ev == Ev::answerSuperseded;
        bool noticeExpected = false;
        std::optional<qint64> selectionExpected;

        // A start the controller begins for a person or for automation: the entry is chosen first
        // when "Авто" is on; a limit entry on a spent quota gives way to an ordinary one under "Авто".
        const auto beginStart = [&](qint64 startsWith) {
            if (rig.quotaOut && startsWith == kLimitId) autoPick = true;
            phase = autoPick ? Phase::picking : Phase::starting;
        };
        const bool canStart = !disposed && phase == Phase::none && accessOk;
        const Phase phaseBefore = phase;
        // The command's end lets a held move go, only onto a tunnel that stands on an ordinary entry.
        bool moveReleased = false;
        int moveNotices = 0;  // a released move with nothing selected asks for an entry, as a press does
        const auto releaseMove = [&] {
            if (!std::exchange(moveHeld, false) || disposed || !connected || !modeBefore) return;
            if (accessOk && selectedBefore == 0) ++moveNotices;
            if (accessOk && selectedBefore != 0) {
                moveReleased = true;
                beginStart(selectedBefore);
                personSpoke = true;
            }
        };

        switch (ev) {
            case Ev::press:
                if (canStart && !connected && selectedBefore == 0) noticeExpected = true;
                tasks.push_back(home->pressKnob());
                if (disposed) break;
                if (phase == Phase::none) {
                    if (connected)
                        phase = Phase::stopping;
                    else if (accessOk && selectedBefore != 0)
                        beginStart(selectedBefore);
                } else if (phase == Phase::picking) {
                    phase = Phase::pickCancelled;
                    moveHeld = false;
                }
                break;
            case Ev::automation:
                tasks.push_back([](HomeController* h) -> QCoro::Task<> {
                    auto s = h->startConnection(QStringLiteral("автоматика"), false, true);
                    (void)co_await s;
                }(home.get()));
                if (canStart && selectedBefore != 0) beginStart(selectedBefore);
                break;
            case Ev::tap:
                tasks.push_back(home->selectEntry(bId, {.name = QStringLiteral("b")}));
                // While connected a tap on another entry switches to it.
                if (canStart && connected) beginStart(bId);
                break;
            case Ev::pickLimit:
                autoPick = disposed ? autoPick : false;
                // A person's pick cancels the switch to the ordinary group a spent quota left pending.
                if (!disposed) ordinaryPending = false;
                tasks.push_back(home->pickEntryByPerson(rig.entries.rows.value(kLimitId), false, true));
                if (canStart && connected) beginStart(kLimitId);
                break;
            case Ev::pickEnd:
                rig.autoChoiceGate.open();
                rig.autoChoiceGate.close();
                if (phase == Phase::picking)
                    phase = disposed ? Phase::none : Phase::starting;
                else if (phase == Phase::pickCancelled)
                    phase = Phase::none;
                if (phaseBefore != Phase::none && phase == Phase::none) {
                    releaseMove();
                    // The move's own choice went through while the gate stood open.
                    if (phase == Phase::picking) phase = Phase::starting;
                }
                break;
            case Ev::answerSuccess:
            case Ev::answerFailed:
            case Ev::answerSuperseded:
            case Ev::answerWaiting: {
                if (!answering) break;
                const bool stopping = phase == Phase::stopping;
                if (ev == Ev::answerSuperseded) rig.toasts.show(QStringLiteral("service notice"));
                if (ev == Ev::answerSuccess) {
                    connected = !stopping;
                    rig.setVpn(connected ? VpnActionState::connected : VpnActionState::idle, connected ? 1 : 0);
                } else if (ev == Ev::answerWaiting) {
                    connected = false;
                    rig.setVpn(VpnActionState::idle, 0);
                }
                phase = Phase::none;
                rig.vpn.answer(ev == Ev::answerSuccess ? VpnCommandResult::success()
                               : ev == Ev::answerWaiting
                                   ? VpnCommandResult::waitingForPermission(VpnCommandResult::notRequired())
                                   : VpnCommandResult::failed(QStringLiteral("it failed")));
                releaseMove();
                break;
            }
            case Ev::status:
                connected = !connected;
                rig.setVpn(connected ? VpnActionState::connected : VpnActionState::idle, connected ? 1 : 0);
                break;
            case Ev::access:
                ordinaryPending = false;
                accessOk = !accessOk;
                rig.session.accessInfo = AccessInfo{accessOk, QString(), {}};
                tasks.push_back(home->syncSession());
                break;
            case Ev::spentQuota:
                rig.quotaOut = !rig.quotaOut;
                quota.update(meteredQuota(rig.quotaOut));
                // The mode goes back to "Авто" of the ordinary entries; while nothing runs, the next
                // sync picks one.
                if (rig.quotaOut && modeBefore && !disposed) {
                    autoPick = true;
                    ordinaryPending = phase == Phase::none && !connected;
                }
                break;
            case Ev::meteredByAuto: {
                tasks.push_back([](HomeController* h) -> QCoro::Task<> {
                    auto entering = h->hooks().enterMeteredMode(*h, MeteredEnableSource::automatic);
                    (void)co_await entering;
                }(home.get()));
                // Only under "Авто" and on a quota not spent; the selection moves, nothing starts.
                if (!disposed && autoPick && !modeBefore && !rig.quotaOut) selectionExpected = kLimitId;
                break;
            }
            case Ev::meteredByPerson: {
                tasks.push_back([](HomeController* h) -> QCoro::Task<> {
                    auto entering = h->hooks().enterMeteredMode(*h, MeteredEnableSource::netCheck);
                    (void)co_await entering;
                }(home.get()));
                if (disposed || rig.quotaOut) break;
                selectionExpected = kLimitId;
                autoPick = true;
                // The tunnel moves to the limit entry: now when it is up, after the running command
                // when one runs.
                if (phase != Phase::none) {
                    moveHeld = true;
                } else if (connected && accessOk) {
                    beginStart(kLimitId);
                    personSpoke = true;
                }
                break;
            }
            case Ev::noEntry:
                home->publish({.selectedEntryId = 0});
                break;
            case Ev::signOut:
                ordinaryPending = false;
                rig.session.signOutOnSync = true;
                tasks.push_back(home->syncSession());
                rig.session.signOutOnSync = false;
                break;
            case Ev::rewrite: {
                const qint64 newB = bId == 2 ? 4 : 2;
                rig.session.onSync = [&rig, &bId, newB] {
                    rig.entries.rows.remove(bId);
                    rig.entries.put(entryRow({.id = newB, .tag = QStringLiteral("b")}));
                    bId = newB;
                };
                // A pending switch to the ordinary group may choose anew after the re-find.
                if (selectedBefore == bId && !disposed && !std::exchange(ordinaryPending, false))
                    selectionExpected = newB;
                ordinaryPending = false;
                tasks.push_back(home->syncSession());
                rig.session.onSync = nullptr;
                break;
            }
            case Ev::watchdogDecides:
                if (connected && watchdog && !watchdogDecidedAt) {
                    watchdogDecidedAt = rig.vpn.person;
                    personSpoke = false;
                }
                break;
            case Ev::watchdogActs:
                // The watchdog's own rule: its switch goes ahead only when the service heard of no
                // person's command after it decided. The controller must tell it of every one.
                if (watchdogDecidedAt && !disposed) {
                    if (rig.vpn.person == *watchdogDecidedAt) watchdog(1, QStringLiteral("a"));
                    selectionExpected = personSpoke ? selectedBefore : 1;
                }
                watchdogDecidedAt.reset();
                break;
            case Ev::hide:
                rig.lifecycle.report(AppLifecycleState::hidden);
                break;
            case Ev::show:
                // A return to the screen syncs the session.
                if (rig.lifecycle.state() == AppLifecycleState::hidden) ordinaryPending = false;
                rig.lifecycle.report(AppLifecycleState::resumed);
                break;
            case Ev::pathLost:
                devicePath.set(false);
                break;
            case Ev::pathBack:
                devicePath.set(true);
                break;
            case Ev::kindChange:
                onWifi = !onWifi;
                kinds.publish(onWifi ? NetworkKind::wifi : NetworkKind::cellular);
                break;
            case Ev::sync:
                ordinaryPending = false;
                tasks.push_back(home->syncSession());
                break;
            case Ev::checkAll:
                // The measurement lowers an up tunnel outside the knob; the sequences keep to the
                // check of a tunnel that is down, which must send no command at all.
                if (!connected && phase == Phase::none) tasks.push_back(home->checkAllCountries());
                break;
            case Ev::firstSyncEnd: {
                tasks.push_back(home->connectOnFirstLaunch());
                const bool chance = std::exchange(firstLaunchChances, 0) > 0;
                // Connected, busy, without access or disposed: the reason is logged and nothing starts.
                if (chance && canStart && !connected && rig.lifecycle.state() == AppLifecycleState::resumed) {
                    autoPick = true;
                    beginStart(0);
                    personSpoke = true;
                }
                break;
            }
            case Ev::dispose:
                home->dispose();
                disposed = true;
                break;
        }
        if (disposed && ev != Ev::dispose && rig.vpn.calls.size() != callsBefore) {
            broken = "a command after dispose: " + trail;
            break;
        }
        // A person's command takes the knob out of rest, or cancels the pick under way.
        if ((ev == Ev::press || ev == Ev::tap || ev == Ev::pickLimit) &&
            ((phaseBefore == Phase::none && phase != Phase::none) ||
             (phaseBefore == Phase::picking && phase == Phase::pickCancelled)))
            personSpoke = true;
        if (!broken.empty()) break;
        if (disposed) {
            if (publishedAfterDispose) broken = "published after dispose";
            continue;
        }

        const HomeViewState& view = home->state();
        auto fail = [&](const std::string& what) { broken = what + " after: " + trail; };
        int inFlight = 0;
        for (const auto& c : rig.vpn.calls) inFlight += c->done->isSet() ? 0 : 1;
        for (; startsSeen < rig.vpn.calls.size(); ++startsSeen) {
            const auto& c = rig.vpn.calls[startsSeen];
            const bool decidedNow = ev == Ev::press || ev == Ev::automation || ev == Ev::tap || ev == Ev::pickLimit;
            if (c->what == QLatin1String("start") && c->entryId == kLimitId && rig.quotaOut && decidedNow)
                ++limitStartsOnSpentQuota;
        }
        const qsizetype startsAfter = startCount();
        if (inFlight > 1)
            fail("two commands at once");
        else if (inFlight == 1 && !view.startPending)
            fail("a command runs while the view says none does");
        else if (view.pendingCommand != expectedCommand(phase))
            fail("pending command differs from the model");
        else if (view.startPending != (phase != Phase::none))
            fail("startPending differs from the model");
        else if (wasCancelled && ev == Ev::pickEnd && !moveReleased && startsAfter != startsBefore)
            fail("a cancelled pick started");
        else if (answering && commandFailed && rig.ui.toasts.size() - toastsBefore != 1 + moveNotices)
            fail("a failure was shown " + std::to_string(rig.ui.toasts.size() - toastsBefore) + " times");
        else if (noticeExpected && (rig.ui.toasts.size() == toastsBefore || startsAfter != startsBefore))
            fail("a press with nothing selected started or said nothing");
        else if (limitStartsOnSpentQuota > 0)
            fail("a limit entry started on a spent quota");
        else if (rig.prefs.read(prefkeys::vnMeteredMode).valueOr(false) != view.meteredMode ||
                 rig.prefs.read(prefkeys::vnMeteredByAuto).valueOr(false) != view.meteredByAuto)
            fail("the stored mode differs from the view");
        else if (std::count_if(rig.vpn.calls.begin(), rig.vpn.calls.end(),
                               [&](const auto& c) { return c->reason == firstLaunchReason; }) > 1)
            fail("a second first-launch connect");
        else if (ev == Ev::checkAll && startsAfter != startsBefore)
            fail("a check of a down tunnel started one");
        else if (selectionExpected && view.selectedEntryId != *selectionExpected)
            fail("the selection is " + std::to_string(view.selectedEntryId) + ", expected " +
                 std::to_string(*selectionExpected));
    }

    home->dispose();
    rig.autoChoiceGate.open();
    while (rig.vpn.pending()) rig.vpn.answer(VpnCommandResult::success());
    for (auto& t : tasks)
        if (!drain(t) && broken.empty()) broken = "a command never ended";
    if (broken.empty() && publishedAfterDispose) broken = "published after dispose";
    return broken;
}

}  // namespace

TEST(KnobModel, RandomSequencesKeepTheKnobRules) {
    const QByteArray only = qgetenv("VORNAK_KNOB_SEED");
    if (!only.isEmpty()) {
        const unsigned seed = only.toUInt();
        EXPECT_EQ(runSequence(seed, 40), "") << "seed " << seed;
        return;
    }
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        const std::string broken = runSequence(seed, 40);
        ASSERT_EQ(broken, "") << "replay with VORNAK_KNOB_SEED=" << seed;
    }
}
