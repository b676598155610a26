// The knob's commands as a table: the app state's connection state and the knob's own state, one
// event, and what follows (the view's pending command and start flag, the service calls, the log
// lines and the notices). Every row runs on the scripted service.
#include "ConnectTestSupport.h"
#include "HomeTestKit.h"
#include "health/choice/HeldMove.h"
#include "health/choice/MeteredMode.h"
#include "servers/TrafficQuota.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

enum class Knob { none, picking, pickCancelled, startInFlight, stopInFlight };
enum class Event {
    knobPress,
    automationStart,
    tapEntry,
    pickChose,
    pickDidNot,
    startSuccess,
    startFailed,
    startSuperseded,
    startWaiting,
    stopResult,
    statusConnected,
    statusIdle,
    accessWithdrawn,
    spentQuota,
    noEntry,
    meteredByPerson,
    meteredByAuto,
    hiddenAndShown,
    pathLostAndBack,
    kindChange,
    sessionSync,
    checkAll,
    firstSyncEnd,
    dispose,
};

const QString kCancelLine = QStringLiteral("VPN: тумблер — подбор входа перед стартом отменён");
const QString kCancelledStartLine = QStringLiteral("VPN: старт (тумблер) отменён тумблером до команды");
const QString kAutomationBlockedLine = QStringLiteral("автоматика: старт пропущен — туннель остановлен извне");
const QString kPersonsMoveLine = heldMoveLogText(QStringLiteral("режим для мобильной сети: включил человек"));
const QString kCheckAllLowersLine =
    QStringLiteral("проверка всех стран: кнопка при поднятом VPN — опускаю его на время замера");
const QString kFirstLaunchLine = QStringLiteral("первый запуск: подключаю на «Авто» после подготовки");
const QString kFirstLaunchBusyLine = QStringLiteral("первый запуск: сам не подключаю — VPN уже поднят или занят");
const QString kNoOrdinaryLine =
    QStringLiteral("режим для мобильной сети: лимит закончился, обычных входов нет — старт отменён");

struct Row {
    const char* what;
    VpnActionState vpn;
    Knob knob;
    Event event;
    VpnPendingCommand pending;
    bool startPending;
    QStringList newCalls;  // service calls the event caused
    QStringList lines{};   // log lines the event caused (in order, others may come between)
    int notices = 0;       // toasts the event caused
    bool accessNoticeShown = false;
    bool automationBlocked = false;
};

using P = VpnPendingCommand;
using V = VpnActionState;

const Row kRows[] = {
    // From rest.
    {"press while idle starts the selected entry", V::idle, Knob::none, Event::knobPress, P::start, true, {"start 1"}},
    {"press while connected stops", V::connected, Knob::none, Event::knobPress, P::stop, true, {"stop"}},
    {"press while another operation is busy does nothing",
     V::preparing,
     Knob::none,
     Event::knobPress,
     P::none,
     false,
     {}},
    {"automation start while idle starts", V::idle, Knob::none, Event::automationStart, P::start, true, {"start 1"}},
    {"automation start while blocked is skipped",
     V::idle,
     Knob::none,
     Event::automationStart,
     P::none,
     false,
     {},
     {kAutomationBlockedLine},
     0,
     false,
     true},
    {"tap on another entry while idle only selects", V::idle, Knob::none, Event::tapEntry, P::none, false, {}},
    {"tap on another entry while connected switches",
     V::connected,
     Knob::none,
     Event::tapEntry,
     P::start,
     true,
     {"start 2"}},
    {"press without access refuses and shows the access notice",
     V::idle,
     Knob::none,
     Event::accessWithdrawn,
     P::none,
     false,
     {},
     {},
     0,
     true},
    {"press on a spent limit entry without ordinary entries",
     V::idle,
     Knob::none,
     Event::spentQuota,
     P::none,
     false,
     {},
     {kNoOrdinaryLine},
     1},
    {"press with nothing selected", V::idle, Knob::none, Event::noEntry, P::none, false, {}, {}, 1},
    {"status change alone changes no command", V::idle, Knob::none, Event::statusConnected, P::none, false, {}},

    // While the entry is being chosen.
    {"second press cancels the pick", V::idle, Knob::picking, Event::knobPress, P::stop, true, {}, {kCancelLine}},
    {"automation start during the pick is refused", V::idle, Knob::picking, Event::automationStart, P::start, true, {}},
    {"tap while idle during the pick only selects", V::idle, Knob::picking, Event::tapEntry, P::start, true, {}},
    {"pick that chose goes on to the start", V::idle, Knob::picking, Event::pickChose, P::start, true, {"start 1"}},
    {"pick that did not choose goes on to the start",
     V::idle,
     Knob::picking,
     Event::pickDidNot,
     P::start,
     true,
     {"start 1"}},
    {"status during the pick changes nothing", V::idle, Knob::picking, Event::statusConnected, P::start, true, {}},
    {"dispose during the pick publishes nothing", V::idle, Knob::picking, Event::dispose, P::start, true, {}},

    // After the pick was cancelled.
    {"a third press changes nothing", V::idle, Knob::pickCancelled, Event::knobPress, P::stop, true, {}},
    {"the pick's end sends no start",
     V::idle,
     Knob::pickCancelled,
     Event::pickDidNot,
     P::none,
     false,
     {},
     {kCancelledStartLine}},
    {"the pick's end after a choice sends no start",
     V::idle,
     Knob::pickCancelled,
     Event::pickChose,
     P::none,
     false,
     {},
     {kCancelledStartLine}},

    // While the start command runs.
    {"press during the start only asks to cancel a pick",
     V::preparing,
     Knob::startInFlight,
     Event::knobPress,
     P::start,
     true,
     {}},
    {"start success ends the command", V::preparing, Knob::startInFlight, Event::startSuccess, P::none, false, {}},
    {"failed start is shown once", V::preparing, Knob::startInFlight, Event::startFailed, P::none, false, {}, {}, 1},
    {"superseded start after the service's own notice is not shown again",
     V::preparing,
     Knob::startInFlight,
     Event::startSuperseded,
     P::none,
     false,
     {},
     {},
     1},
    {"start waiting for permission of kind none shows nothing",
     V::preparing,
     Knob::startInFlight,
     Event::startWaiting,
     P::none,
     false,
     {}},
    {"dispose during the start publishes nothing",
     V::preparing,
     Knob::startInFlight,
     Event::dispose,
     P::start,
     true,
     {}},

    // While the stop command runs.
    {"press during the stop does nothing", V::disconnecting, Knob::stopInFlight, Event::knobPress, P::stop, true, {}},
    {"automation start during the stop is refused",
     V::disconnecting,
     Knob::stopInFlight,
     Event::automationStart,
     P::stop,
     true,
     {}},
    {"stop result ends the command", V::disconnecting, Knob::stopInFlight, Event::stopResult, P::none, false, {}},
    // The mobile network mode switched on: a person's switch moves an up tunnel at once and waits
    // for a running command; the automation's never moves it.
    {"a person's switch-on while connected moves to the limit entry",
     V::connected,
     Knob::none,
     Event::meteredByPerson,
     P::start,
     true,
     {"start 3"}},
    {"a person's switch-on during the start holds the move",
     V::preparing,
     Knob::startInFlight,
     Event::meteredByPerson,
     P::start,
     true,
     {},
     {kPersonsMoveLine}},
    {"the automation's switch-on during the start moves nothing",
     V::preparing,
     Knob::startInFlight,
     Event::meteredByAuto,
     P::start,
     true,
     {}},
    // The world around the knob: the app off and on screen, the device network, a sync, the check
    // of all countries and the end of the first sync.
    {"the app hidden and shown during the start keeps the command",
     V::preparing,
     Knob::startInFlight,
     Event::hiddenAndShown,
     P::start,
     true,
     {}},
    {"the network path lost and back while connected sends no command",
     V::connected,
     Knob::none,
     Event::pathLostAndBack,
     P::none,
     false,
     {}},
    {"a network kind change during the stop keeps the command",
     V::disconnecting,
     Knob::stopInFlight,
     Event::kindChange,
     P::stop,
     true,
     {}},
    {"a sync during the pick keeps the pick", V::idle, Knob::picking, Event::sessionSync, P::start, true, {}},
    {"check all while idle measures with no command", V::idle, Knob::none, Event::checkAll, P::none, false, {}},
    {"check all while connected lowers the tunnel for the measurement",
     V::connected,
     Knob::none,
     Event::checkAll,
     P::none,
     false,
     {"stop"},
     {kCheckAllLowersLine},
     1},
    {"the first sync's end after the priming screen connects",
     V::idle,
     Knob::none,
     Event::firstSyncEnd,
     P::start,
     true,
     {"start 1"},
     {kFirstLaunchLine}},
    {"the first sync's end during a start leaves it alone",
     V::preparing,
     Knob::startInFlight,
     Event::firstSyncEnd,
     P::start,
     true,
     {},
     {kFirstLaunchBusyLine}},
    {"status idle during the stop keeps the command",
     V::disconnecting,
     Knob::stopInFlight,
     Event::statusIdle,
     P::stop,
     true,
     {}},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

// The running entry the app state shows in a connection state of the rows.
qint64 runningIn(VpnActionState state) {
    return state == VpnActionState::connected || state == VpnActionState::disconnecting ? 1 : 0;
}

class KnobStateMachine : public ::testing::TestWithParam<Row> {};

CoreConfigRow entry(qint64 id, const QString& tag, const QString& label = {}) {
    CoreConfigRow r = entryRow({.id = id, .tag = tag, .tags = label});
    r.name = tag;
    return r;
}

QCoro::Task<> switchOn(HomeController& home, MeteredEnableSource source) {
    auto entering = home.hooks().enterMeteredMode(home, source);
    (void)co_await entering;
}

}  // namespace

TEST_P(KnobStateMachine, Row) {
    const Row& row = GetParam();
    FakeClockFixture time;
    HomeRig rig;
    rig.entries.put(entry(1, QStringLiteral("a")));
    rig.entries.put(entry(2, QStringLiteral("b")));
    rig.entries.put(entry(3, QStringLiteral("l"), QStringLiteral("x") + QChar(kLabelSeparator) + limitMarker()));
    (void)rig.prefs.write(prefkeys::lastConfigId, 1);
    TrafficQuota quota{[](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }};
    addMeteredModeHooks(rig.hooks, [&quota](HomeController&) {
        return MeteredModeParts{.quota = &quota, .pingIds = [](QList<qint64>) -> QCoro::Task<> { co_return; }};
    });
    addHeldMoveHooks(rig.hooks);
    const bool picks = row.knob == Knob::picking || row.knob == Knob::pickCancelled;
    (void)rig.prefs.write(prefkeys::vnAutoPick, picks);
    bool chose = false;
    rig.hooks.autoChoice = [&](HomeController&) -> QCoro::Task<bool> {
        auto passing = rig.autoChoiceGate.pass();
        co_await passing;
        co_return chose;
    };

    auto home = rig.make(false);
    {
        auto initing = home->init();
        ASSERT_TRUE(drain(initing));
    }
    // The entry is chosen exactly (no fast pick) unless the row is about the pick.
    home->publish({.exactEntry = !picks});
    rig.setVpn(row.vpn == V::disconnecting ? V::connected : (row.vpn == V::preparing ? V::idle : row.vpn),
               row.vpn == V::idle ? 0 : 1);

    std::vector<QCoro::Task<>> tasks;
    auto press = [&] { tasks.push_back(home->pressKnob()); };
    switch (row.knob) {
        case Knob::none:
            break;
        case Knob::picking:
        case Knob::pickCancelled:
            rig.autoChoiceGate.close();
            press();
            ASSERT_TRUE(home->picking());
            if (row.knob == Knob::pickCancelled) press();
            break;
        case Knob::startInFlight:
            rig.vpn.hold = true;
            press();
            ASSERT_EQ(rig.vpn.summary(), QStringList{"start 1"});
            rig.setVpn(row.vpn, runningIn(row.vpn));
            break;
        case Knob::stopInFlight:
            rig.vpn.hold = true;
            press();
            ASSERT_EQ(rig.vpn.summary(), QStringList{"stop"});
            rig.setVpn(row.vpn, runningIn(row.vpn));
            break;
    }
    if (row.vpn == V::preparing && row.knob == Knob::none) rig.setVpn(V::preparing, 0);

    // Commands stay in flight, so the row sees the state they leave behind.
    rig.vpn.hold = true;
    const size_t callsBefore = rig.vpn.calls.size();
    rig.lines.clear();
    rig.ui.toasts.clear();
    rig.vpn.blocked = row.automationBlocked;
    QList<HomeViewState> published;
    Subscription watching = home->subscribe([&](const HomeViewState& v) { published << v; });

    switch (row.event) {
        case Event::knobPress:
            press();
            break;
        case Event::automationStart:
            tasks.push_back([](HomeController* h) -> QCoro::Task<> {
                auto s = h->startConnection(QStringLiteral("автоматика"), false, true);
                (void)co_await s;
            }(home.get()));
            break;
        case Event::tapEntry:
            tasks.push_back(home->selectEntry(2, {.exactEntry = true, .name = QStringLiteral("b")}));
            break;
        case Event::pickChose:
        case Event::pickDidNot:
            chose = row.event == Event::pickChose;
            rig.autoChoiceGate.open();
            break;
        case Event::startSuccess:
        case Event::stopResult:
            rig.vpn.answer(VpnCommandResult::success());
            break;
        case Event::startFailed:
            rig.vpn.answer(VpnCommandResult::failed(QStringLiteral("start failed")));
            break;
        case Event::startSuperseded:
            rig.toasts.show(QStringLiteral("the service's own notice"));
            rig.vpn.answer(VpnCommandResult::failed(QStringLiteral("superseded")));
            break;
        case Event::startWaiting:
            rig.vpn.answer(VpnCommandResult::waitingForPermission(VpnCommandResult::notRequired()));
            break;
        case Event::statusConnected:
            rig.setVpn(V::connected, 1);
            break;
        case Event::statusIdle:
            rig.setVpn(V::idle, 0);
            break;
        case Event::accessWithdrawn: {
            home->publish({.accessNoticeDismissed = true});
            rig.session.accessInfo = AccessInfo{false, QStringLiteral("expired"), {}};
            auto syncing = home->syncSession();
            ASSERT_TRUE(drain(syncing));
            home->publish({.accessNoticeDismissed = true});  // the person closed the notice
            press();
            break;
        }
        case Event::spentQuota:
            rig.entries.put(
                entry(1, QStringLiteral("a"), QStringLiteral("x") + QChar(kLabelSeparator) + limitMarker()));
            rig.entries.rows.remove(2);
            rig.quotaOut = true;
            press();
            break;
        case Event::noEntry:
            home->publish({.selectedEntryId = 0});
            press();
            break;
        case Event::meteredByPerson:
        case Event::meteredByAuto: {
            const MeteredEnableSource source =
                row.event == Event::meteredByPerson ? MeteredEnableSource::netCheck : MeteredEnableSource::automatic;
            home->publish({.autoPick = true});
            tasks.push_back(switchOn(*home, source));
            break;
        }
        case Event::hiddenAndShown:
            home->listenLifecycle();
            rig.lifecycle.report(AppLifecycleState::hidden);
            rig.lifecycle.report(AppLifecycleState::resumed);
            break;
        case Event::pathLostAndBack:
            home->onNetworkPathChanged(false);
            time.clock.advance(5'000);
            home->onNetworkPathChanged(true);
            break;
        case Event::kindChange:
            home->onNetworkKindChanged(NetworkKind::wifi);
            break;
        case Event::sessionSync:
            tasks.push_back(home->syncSession());
            break;
        case Event::checkAll:
            (void)rig.prefs.write(prefkeys::vnSessionSubId, 1);
            tasks.push_back(home->checkAllCountries());
            break;
        case Event::firstSyncEnd:
            rig.tip.notePrimingShown(vornak::clock().epochMs());
            rig.lifecycle.report(AppLifecycleState::resumed);
            tasks.push_back(home->connectOnFirstLaunch());
            break;
        case Event::dispose:
            home->dispose();
            rig.autoChoiceGate.open();
            rig.vpn.answer(VpnCommandResult::success());
            break;
    }
    settle(20);

    const HomeViewState& view = home->state();
    EXPECT_EQ(view.pendingCommand, row.pending) << row.what;
    EXPECT_EQ(view.startPending, row.startPending) << row.what;
    QStringList calls;
    for (size_t i = callsBefore; i < rig.vpn.calls.size(); ++i) {
        const auto& c = rig.vpn.calls[i];
        calls << (c->what + (c->what == QLatin1String("start") ? QStringLiteral(" %1").arg(c->entryId) : QString()));
    }
    EXPECT_EQ(calls, row.newCalls) << row.what;
    qsizetype at = 0;
    for (const QString& line : row.lines) {
        at = rig.lines.indexOf(line, at);
        EXPECT_GE(at, 0) << row.what << ": " << line.toStdString() << "\n" << rig.lines.join('\n').toStdString();
    }
    EXPECT_EQ(rig.ui.toasts.size(), row.notices) << row.what << ": " << rig.ui.toasts.join(" | ").toStdString();
    if (row.accessNoticeShown) {
        EXPECT_FALSE(view.accessNoticeDismissed) << row.what;
    }
    if (row.event == Event::dispose) {
        EXPECT_TRUE(published.isEmpty()) << row.what;
    }

    // Let every command end so nothing outlives the rig (the check of all countries waits on the
    // clock for the tunnel to go down).
    home->dispose();
    rig.autoChoiceGate.open();
    while (rig.vpn.pending()) rig.vpn.answer(VpnCommandResult::success());
    time.clock.advance(20'000);
    for (auto& t : tasks) EXPECT_TRUE(drain(t)) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rows, KnobStateMachine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return "row" + std::to_string(info.index); });
