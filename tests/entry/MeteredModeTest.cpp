// The mobile network mode's switches on a controller with scripted neighbours, joined as the
// composition root joins them (the held move included): who may switch it on and off, what each
// switch publishes, stores, logs and asks of the tunnel, and when the mode drops by itself.
#include "../connect/ConnectTestSupport.h"
#include "../connect/HomeTestKit.h"
#include "entry/HomeChoiceWiring.h"
#include "health/choice/HeldMove.h"
#include "health/choice/MeteredMode.h"
#include "i18n/UiStrings.h"
#include "servers/TrafficQuota.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

// The ids reappear as the first number in the strings that starts() builds: "3 1 …" in an
// expectation is kLimit started with the automation flag set, "1 0 …" is kOrdinary started without
// it. Renumbering them breaks those literals.
constexpr qint64 kOrdinary = 1, kOtherOrdinary = 2, kLimit = 3, kOtherLimit = 4;
// The expected lines are this text plus a tail, and modeLines() filters the log by it, so it has
// to match the logged text to the letter, the trailing space included.
const QString kPrefix = QStringLiteral("режим для мобильной сети: ");

// Builds a row whose label has three parts: the flag, the protocol and the tag. What sets a limit
// entry apart is limitMarker() after "VLESS " in the middle part; the flag is the same for all
// four rows and plays no part in telling the groups apart.
CoreConfigRow entry(qint64 id, const QString& tag, bool limit, qint64 delay) {
    const QString label = QStringLiteral("🇳🇱") + QChar(kLabelSeparator) +
                          (limit ? QStringLiteral("VLESS ") + limitMarker() : QStringLiteral("VLESS")) +
                          QChar(kLabelSeparator) + tag;
    CoreConfigRow r = entryRow({.id = id, .tag = tag, .tags = label, .delay = delay});
    // Name and tag are the same text, so a log line such as вход «nl» can be expected without
    // asking which of the two is printed.
    r.name = tag;
    return r;
}

// Varies the state alone. The bytes stay at 1 GiB used of 2 GiB even for "exceeded", so a mode
// that drops after this quota drops because of the state string and not because the numbers ran
// over.
QuotaInfo quotaIn(const char* state) {
    QuotaInfo q;
    q.mode = QStringLiteral("metered");
    q.state = QString::fromLatin1(state);
    q.limitBytes = 2LL << 30;
    q.usedBytes = 1LL << 30;
    return q;
}

// Holds one controller with its neighbours. The hooks capture this and hand out the address of
// quota, so a rig must stay where it was built. Members are destroyed in reverse order, so home,
// declared last, goes before the rows, quota and policy it works with; keep it last when adding
// fields.
struct ModeRig {
    FakeClockFixture time;
    HomeRig rig;
    // Fed by the MeteredModeQuota tests through update(). The enter cases script a spent quota
    // differently, with rig.quotaOut, and leave this object alone.
    TrafficQuota quota{[](qint64) -> QCoro::Task<Expected<bool>> { co_return false; }};
    // The policy hook returns a copy of this at the time of the call, so a test may change it at
    // any point before the switch that reads it.
    ProbePolicy policy = [] {
        ProbePolicy p;
        p.mode = ProbeMode::auto_;
        return p;
    }();
    // One inner list per call of pingIds: the size counts the measuring rounds, and first() holds
    // the ids of the first round in the order they were asked for.
    QList<QList<qint64>> pinged;
    // Null until start() runs, so enter(), leave(), modeOn() and a putTunnel() that reports a
    // starting tunnel need start() first.
    std::unique_ptr<HomeController> home;

    // Rows and preferences are filled in before any controller exists, so init() in start()
    // already finds them. In each pair the entry expected to be chosen has the lower delay:
    // kOrdinary 100 against 300, kLimit 100 against 300. With infoSeen true a row tap goes
    // straight to the switch instead of the explanation.
    explicit ModeRig(bool infoSeen = true) {
        rig.entries.put(entry(kOrdinary, QStringLiteral("nl"), false, 100));
        rig.entries.put(entry(kOtherOrdinary, QStringLiteral("de"), false, 300));
        rig.entries.put(entry(kLimit, QStringLiteral("ru"), true, 100));
        rig.entries.put(entry(kOtherLimit, QStringLiteral("kz"), true, 300));
        (void)rig.prefs.write(prefkeys::vnSessionSubId, 1);
        (void)rig.prefs.write(prefkeys::lastConfigId, kOrdinary);
        (void)rig.prefs.write(prefkeys::vnMeteredInfoSeen, infoSeen);
        // The mode and its held move as the composition root joins them; the knob's own choice
        // before a start stays the scripted one.
        const HomeHooks::Choice autoChoice = rig.hooks.autoChoice;
        // Taken before addEntryChoiceHooks changes rig.hooks and put back after it. Restoring them
        // any earlier would leave whatever that call installs in these two places.
        const HomeHooks::Choice fastPick = rig.hooks.fastPick;
        EntryChoiceServices services;
        services.meteredMode = [this](HomeController&) {
            return MeteredModeParts{.quota = &quota,
                                    .pingIds = [this](QList<qint64> ids) -> QCoro::Task<> {
                                        // Records the ids and finishes at once, so measuring never
                                        // holds up a switch and no delay in the rows changes
                                        // because of it.
                                        pinged << ids;
                                        co_return;
                                    },
                                    .policy = [this] { return policy; }};
        };
        addEntryChoiceHooks(rig.hooks, services);
        rig.hooks.autoChoice = autoChoice;
        rig.hooks.fastPick = fastPick;
    }
    // Makes the controller and drains its init() to the end, so a test starts from a settled state
    // and its later log lines and commands come from its own steps.
    HomeController& start() {
        home = rig.make(false);
        auto initing = home->init();
        EXPECT_TRUE(drain(initing));
        return *home;
    }
    // Takes the task by value, so a task kept in a variable must be moved in. QCoro tasks start
    // running when they are created; this drives the rest on the fake clock, where waits cost no
    // real time, and then reads the result.
    template <typename T>
    T run(QCoro::Task<T> task) {
        EXPECT_TRUE(driveOnFakeClock(task, time.clock));
        return test::resultOf(task);
    }
    void run(QCoro::Task<> task) { EXPECT_TRUE(driveOnFakeClock(task, time.clock)); }
    // Goes through the hook and not through the mode's class, so the wiring done in the
    // constructor is under test too. An empty result means that the mode was not entered.
    std::optional<CoreConfigRow> enter(MeteredEnableSource source) {
        return run(home->hooks().enterMeteredMode(*home, source));
    }
    std::optional<CoreConfigRow> leave(MeteredDisableSource source) {
        return run(home->hooks().leaveMeteredMode(*home, source));
    }
    // Puts the controller and the preferences in the state of a switched-on mode without a switch,
    // so no line, start or measuring comes from it. State and storage are set together because the
    // tests compare both afterwards.
    void modeOn(bool byAuto = false, qint64 selected = kLimit) {
        home->publish({.selectedEntryId = selected, .meteredMode = true, .meteredByAuto = byAuto});
        (void)rig.prefs.write(prefkeys::vnMeteredMode, true);
        (void)rig.prefs.write(prefkeys::vnMeteredByAuto, byAuto);
    }
    // An absent or unreadable value counts as off here, so a false result does not tell a stored
    // false from a key that was never written.
    bool storedMode() { return rig.prefs.read(prefkeys::vnMeteredMode).valueOr(false); }
    bool storedByAuto() { return rig.prefs.read(prefkeys::vnMeteredByAuto).valueOr(false); }
    QStringList modeLines() const { return rig.lines.filter(kPrefix); }
    // Turns each start command into "id automation reason": entry 3 started by the automation with
    // the reason "поиск: Лимит с согласия" becomes "3 1 поиск: Лимит с согласия". Other commands
    // are left out, so a restart shows up as its start alone.
    QStringList starts() const {
        QStringList out;
        for (const auto& c : rig.vpn.calls)
            if (c->what == QLatin1String("start"))
                out << QStringLiteral("%1 %2 %3").arg(c->entryId).arg(c->automation).arg(c->reason);
        return out;
    }
};

enum class Tunnel { idle, starting, connected };

// Call it after start(). The connected tunnel is reported on kOrdinary whatever the mode says, so
// in the leave cases the expected restart names entry 1, the one the tunnel already stands on.
void putTunnel(ModeRig& m, Tunnel tunnel) {
    switch (tunnel) {
        case Tunnel::idle:
            break;
        case Tunnel::starting:
            m.rig.setVpn(VpnActionState::connecting, 0);
            // A start in progress has two marks, the tunnel's connecting state and the
            // controller's own startPending. Both are set so that the scripted state agrees with
            // itself.
            m.home->publish({.startPending = true});
            break;
        case Tunnel::connected:
            m.rig.setVpn(VpnActionState::connected, kOrdinary);
            break;
    }
}

}  // namespace

// Each row of the table gets a fresh rig, a tunnel state and one call of enterMeteredMode, then
// the log, starts, opened screens, measuring, view state and preferences are compared. Who is
// named in the log and the automation digit of a start are separate things: fixOffer and topUpPaid
// log a person but start with 1, while netCheck logs a person and starts with 0.
TEST(MeteredModeEnter, BySourceQuotaAndTunnel) {
    using S = MeteredEnableSource;
    const QString person = kPrefix + QStringLiteral("включил человек");
    struct Case {
        const char* what;
        S source;
        Tunnel tunnel = Tunnel::idle;
        // Runs last before the switch, after the tunnel state and "Авто" have been published, so
        // it can override either of them.
        std::function<void(ModeRig&)> setup{};
        // The id of the row that the switch returns. Empty means that the switch was turned down,
        // and then the mode must stay as it was, on or off.
        std::optional<qint64> entered{};
        // An empty line is not compared, as in the explanation case and the case with the mode
        // already on. The lists below are compared even when empty, so leaving them out demands no
        // start and no opened screen.
        QString line{};
        QStringList starts{};
        QStringList opened{};
        // True in just the two cases that enter the mode with neither a start nor a held move. The
        // accepted offer also finds an idle tunnel, but it starts one and so expects no measuring.
        bool pinged = false;
    };
    const Case cases[] = {
        {"a row tap while nothing runs", S::row, Tunnel::idle, {}, kLimit, person + " (row)", {}, {"home"}, true},
        {"the automatic choice",
         S::automatic,
         Tunnel::idle,
         {},
         kLimit,
         kPrefix + "включило «Авто» (auto)",
         {},
         {},
         true},
        {"the search's fallback restarts at once",
         S::autoHeal,
         Tunnel::connected,
         {},
         kLimit,
         kPrefix + "включило «Авто» (autoHeal)",
         {"3 1 авто: обычные входы не держат — режим для мобильной сети"}},
        {"the accepted offer while nothing runs",
         S::fixOffer,
         Tunnel::idle,
         {},
         kLimit,
         person + " (fixOffer)",
         {"3 1 поиск: Лимит с согласия"},
         {"home"}},
        {"a paid top-up under a running tunnel",
         S::topUpPaid,
         Tunnel::connected,
         {},
         kLimit,
         person + " (topUpPaid)",
         {"3 1 режим для мобильной сети: включил человек"},
         {"home"}},
        {"the network check under a running tunnel",
         S::netCheck,
         Tunnel::connected,
         {},
         kLimit,
         person + " (netCheck)",
         {"3 0 режим для мобильной сети: включил человек"},
         {"home"}},
        {"the explanation's button while a start runs: the move waits",
         S::info,
         Tunnel::starting,
         {},
         kLimit,
         kPrefix + "туннель поднимается — переезд после исхода команды (режим для мобильной сети: включил человек)",
         {},
         {"home"}},
        {"the first row tap explains instead",
         S::row,
         Tunnel::idle,
         [](ModeRig& m) { (void)m.rig.prefs.write(prefkeys::vnMeteredInfoSeen, false); },
         std::nullopt,
         {},
         {},
         {"info sheet"}},
        {"the servers tab with the mode already on", S::serversTab, Tunnel::idle,
         [](ModeRig& m) { m.modeOn(false, kOtherLimit); }, std::nullopt},
        {"a spent quota from a person's tap opens the top-up",
         S::row,
         Tunnel::idle,
         [](ModeRig& m) { m.rig.quotaOut = true; },
         std::nullopt,
         kPrefix + "лимит закончился (row) — открываю докупку",
         {},
         {"top-up"}},
        {"a spent quota stops the automation", S::automatic, Tunnel::idle, [](ModeRig& m) { m.rig.quotaOut = true; },
         std::nullopt, kPrefix + "лимит закончился — «Авто» режим не включает (auto)"},
        {"a paid top-up the session has not brought yet", S::topUpPaid, Tunnel::idle,
         [](ModeRig& m) { m.rig.quotaOut = true; }, std::nullopt,
         kPrefix + "оплата прошла, /session квоту ещё не принёс — режим не включён"},
        {"no limit entry", S::netCheck, Tunnel::idle,
         [](ModeRig& m) {
             // Both limit rows have to go: with one of them left there would still be an entry to
             // switch to.
             m.rig.entries.rows.remove(kLimit);
             m.rig.entries.rows.remove(kOtherLimit);
         },
         std::nullopt, kPrefix + "лимитных входов нет — не включён"},
        {"the backend refuses", S::row, Tunnel::idle, [](ModeRig& m) { m.rig.session.showTab = false; }, std::nullopt,
         kPrefix + "панель его не даёт (row) — не включён"},
        {"an account that never got an answer", S::netCheck, Tunnel::idle,
         [](ModeRig& m) { m.rig.session.loaded = false; }, std::nullopt,
         kPrefix + "панель его не даёт (netCheck) — не включён"},
        {"a person's pick while the automation chose", S::automatic, Tunnel::idle,
         [](ModeRig& m) {
             // The closed gate stops the switch at its reading of the rows. The loop below sees
             // that it is closed, changes the selection and opens it again, which puts the
             // person's pick in the middle of the choice.
             m.rig.entries.gate.close();
             m.home->publish({.autoPick = true});
         },
         std::nullopt, kPrefix + "человек сменил выбор, пока «Авто» выбирало вход — не включаю (auto)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModeRig m;
        m.start();
        putTunnel(m, c.tunnel);
        // The automation switches the mode only under "Авто".
        if (isAutomaticSource(c.source)) m.home->publish({.autoPick = true});
        if (c.setup) c.setup(m);
        // Read after the setup, because one setup turns the mode on itself. A refused switch must
        // leave this value alone: true for the servers tab case, false for the other refusals.
        const bool wasOn = m.home->state().meteredMode;
        // Drops what init and the setup logged, so a matching line can come from the switch alone.
        m.rig.lines.clear();
        // The task is kept and not run yet, but its body has already gone as far as it can. With
        // the gate closed that is the reading of the rows, and this is what makes the pick below
        // land midway.
        auto entering = m.home->hooks().enterMeteredMode(*m.home, c.source);
        if (m.rig.entries.gate.closed) {
            // The person picks an ordinary entry while the automation reads the rows.
            m.home->publish({.selectedEntryId = kOtherOrdinary});
            m.rig.entries.gate.open();
        }
        const std::optional<CoreConfigRow> row = m.run(std::move(entering));
        EXPECT_EQ(row ? std::optional<qint64>(row->id) : std::nullopt, c.entered);
        if (!c.line.isEmpty()) EXPECT_TRUE(m.rig.lines.contains(c.line)) << m.rig.lines.join('\n').toStdString();
        EXPECT_EQ(m.starts(), c.starts);
        EXPECT_EQ(m.rig.ui.opened, c.opened);
        // Compares whether anything was measured, not which entries; the ids and the policy's
        // limit have their own test below.
        EXPECT_EQ(!m.pinged.isEmpty(), c.pinged);
        const HomeViewState& view = m.home->state();
        if (c.entered) {
            EXPECT_TRUE(view.meteredMode);
            EXPECT_EQ(view.meteredByAuto, isAutomaticSource(c.source));
            EXPECT_TRUE(m.storedMode());
            EXPECT_EQ(m.storedByAuto(), isAutomaticSource(c.source));
            EXPECT_EQ(view.selectedEntryId, *c.entered);
            EXPECT_TRUE(view.autoPick);
            EXPECT_FALSE(view.exactEntry);
            // Asks selectsByAutomation and not isAutomaticSource, which decides meteredByAuto
            // above. The two predicates answer different questions about a source and need not
            // agree, so don't swap one for the other.
            EXPECT_EQ(view.pickedByAutomation, selectsByAutomation(c.source));
            // The time of entry is kept for an automatic source alone; after a person's switch it
            // must be empty.
            EXPECT_EQ(m.home->meteredAutomation().enteredAtMs.has_value(), isAutomaticSource(c.source));
            EXPECT_EQ(m.home->meteredAutomation().fromAutoHeal, c.source == S::autoHeal);
        } else {
            EXPECT_EQ(view.meteredMode, wasOn);
            EXPECT_EQ(m.storedMode(), wasOn);
        }
    }
}

// Both rounds allow one target. With auto_ the expected list is still {3, 4}, so the cap does not
// apply there; with manual it cuts the list to {3}, the entry just selected.
TEST(MeteredModeEnter, TheLimitEntriesAreMeasuredAsThePolicySays) {
    for (const ProbeMode mode : {ProbeMode::auto_, ProbeMode::manual}) {
        SCOPED_TRACE(memberName(mode).toStdString());
        ModeRig m;
        m.policy.mode = mode;
        m.policy.maxTargets = 1;
        m.start();
        ASSERT_TRUE(m.enter(MeteredEnableSource::row));
        // Has to stop the test on failure, since first() on an empty list is undefined.
        ASSERT_EQ(m.pinged.size(), 1);
        // "Авто" probing measures all of them; otherwise the policy's one target, the selected first.
        EXPECT_EQ(m.pinged.first(),
                  mode == ProbeMode::auto_ ? QList<qint64>({kLimit, kOtherLimit}) : QList<qint64>({kLimit}));
    }
}

// The mode ends in every case, also when the choice changed meanwhile; what differs is whether an
// ordinary entry gets selected. A person gets the toast even when the selection is left alone, the
// automation gets none.
TEST(MeteredModeLeave, ByAPersonOrTheAutomation) {
    using D = MeteredDisableSource;
    const QString notice = currentStrings()->meteredBackToNormalMode();
    struct Case {
        const char* what;
        D source;
        Tunnel tunnel;
        bool choiceChanges = false;
        // Empty means that no ordinary entry was taken, and the selection must then still be the
        // kOtherLimit published while the switch waited.
        std::optional<qint64> left{};
        QString line{};
        QStringList starts{};
        QStringList toasts{};
    };
    const Case cases[] = {
        {"a person while nothing runs",
         D::human,
         Tunnel::idle,
         false,
         kOrdinary,
         kPrefix + "«На безлимит»",
         {},
         {notice}},
        {"a person under a running tunnel",
         D::human,
         Tunnel::connected,
         false,
         kOrdinary,
         kPrefix + "«На безлимит»",
         {"1 0 режим для мобильной сети: «На безлимит»"},
         {notice}},
        {"the automation under a running tunnel",
         D::automatic,
         Tunnel::connected,
         false,
         kOrdinary,
         kPrefix + "«Авто» — на безлимит",
         {"1 1 авто: с режима для мобильной сети на безлимит"}},
        {"the choice changed meanwhile",
         D::human,
         Tunnel::idle,
         true,
         std::nullopt,
         kPrefix + "выбор сменили, пока выбирался обычный вход — выбор не трогаю",
         {},
         {notice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModeRig m;
        m.start();
        // The mode is the automation's in all cases, a person's leave included, so the check that
        // meteredByAuto ends up false has something to clear.
        m.modeOn(true);
        putTunnel(m, c.tunnel);
        m.rig.lines.clear();
        // Closed before the call, so that leaving stops at the rows. The selection then moves from
        // entry 3 to entry 4 while the choice is still open, and the choice has to notice that.
        if (c.choiceChanges) m.rig.entries.gate.close();
        auto leaving = m.home->hooks().leaveMeteredMode(*m.home, c.source);
        if (c.choiceChanges) {
            m.home->publish({.selectedEntryId = kOtherLimit});
            m.rig.entries.gate.open();
        }
        const std::optional<CoreConfigRow> row = m.run(std::move(leaving));
        EXPECT_EQ(row ? std::optional<qint64>(row->id) : std::nullopt, c.left);
        EXPECT_TRUE(m.rig.lines.contains(c.line)) << m.rig.lines.join('\n').toStdString();
        EXPECT_FALSE(m.home->state().meteredMode);
        EXPECT_FALSE(m.home->state().meteredByAuto);
        EXPECT_FALSE(m.storedMode());
        EXPECT_EQ(m.starts(), c.starts);
        EXPECT_EQ(m.rig.ui.toasts, c.toasts);
        EXPECT_EQ(m.home->state().selectedEntryId, c.left ? *c.left : kOtherLimit);
        // Checked just where an entry was taken: the automation's leave marks the selection as its
        // own, a person's does not.
        if (c.left) EXPECT_EQ(m.home->state().pickedByAutomation, c.source == D::automatic);
    }
}

// Covers both sides of the session. Before it has loaded, a stored subscription and the last known
// answer decide; afterwards the present answer and the selected entry do. A selected row that
// cannot be found is no reason to drop the mode, while a found ordinary row is.
TEST(MeteredModeReconcile, DropsTheModeOnlyWhenItNoLongerFits) {
    const QString notLimit = kPrefix + "выбранный вход не лимитный — режим снят";
    struct Case {
        const char* what;
        std::function<void(ModeRig&)> setup;
        bool kept;
        QString line{};
        // The mode is kept for now but no longer fits: the drop is owed and must be remembered. It
        // goes together with kept being true and no line in the log.
        bool deferred = false;
    };
    const Case cases[] = {
        {"before the session, with a stored subscription and no refusal",
         [](ModeRig& m) { m.rig.session.loaded = false; }, true},
        {"before the session, without a stored subscription",
         [](ModeRig& m) {
             m.rig.session.loaded = false;
             (void)m.rig.prefs.write(prefkeys::vnSessionSubId, 0);
         },
         false, kPrefix + "до /session — нашей конфигурации нет или прошлый ответ панели режим не даёт — режим снят"},
        {"before the session, when the last answer refused it",
         [](ModeRig& m) {
             // The stored subscription from the rig's constructor stays at 1 here, so the refusal
             // in cachedTab is enough by itself to drop the mode.
             m.rig.session.loaded = false;
             m.rig.session.cachedTab = false;
         },
         false, kPrefix + "до /session — нашей конфигурации нет или прошлый ответ панели режим не даёт — режим снят"},
        {"allowed, on a limit entry", [](ModeRig&) {}, true},
        {"allowed, the selected row is being rewritten", [](ModeRig& m) { m.rig.entries.rows.remove(kLimit); }, true},
        {"allowed, on an ordinary entry", [](ModeRig& m) { m.home->publish({.selectedEntryId = kOrdinary}); }, false,
         notLimit},
        {"allowed, on an ordinary entry while a command runs",
         [](ModeRig& m) { m.home->publish({.selectedEntryId = kOrdinary, .startPending = true}); },
         true,
         {},
         true},
        {"allowed, on an ordinary entry with a move held",
         [](ModeRig& m) {
             // No startPending this time: the move parked in heldMove on the next line is what
             // puts off the drop, just as a running command does.
             m.home->publish({.selectedEntryId = kOrdinary});
             (void)m.home->healthSlots().heldMove->holdOrPass({false, QStringLiteral("move")}, true);
         },
         true,
         {},
         true},
        {"withdrawn by the backend", [](ModeRig& m) { m.rig.session.showTab = false; }, false,
         kPrefix + "панель его не даёт — режим снят"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModeRig m;
        m.start();
        m.modeOn();
        c.setup(m);
        m.rig.lines.clear();
        m.run(m.home->hooks().reconcileMeteredMode(*m.home));
        EXPECT_EQ(m.home->state().meteredMode, c.kept);
        EXPECT_EQ(m.storedMode(), c.kept);
        EXPECT_EQ(m.home->reconcileDeferred(), c.deferred);
        // Compares the whole list, so a drop must log its reason exactly once and a kept or
        // deferred mode must log nothing.
        EXPECT_EQ(m.modeLines(), c.line.isEmpty() ? QStringList{} : QStringList{c.line});
    }
}

TEST(MeteredModeReconcile, ADeferredDropFollowsTheCommandsEnd) {
    ModeRig m;
    m.start();
    m.modeOn();
    // Keeps the start unanswered until answer(), so the press stays in progress while the
    // reconcile runs beside it.
    m.rig.vpn.hold = true;
    // An ordinary entry under a switched-on mode is what reconcile would drop at once if nothing
    // were running.
    m.home->publish({.selectedEntryId = kOrdinary, .exactEntry = true});
    auto pressing = m.home->pressKnob();
    m.run(m.home->hooks().reconcileMeteredMode(*m.home));
    ASSERT_TRUE(m.home->reconcileDeferred());
    EXPECT_TRUE(m.home->state().meteredMode) << "no drop under the running start";
    m.rig.vpn.answer(VpnCommandResult::success());
    // Finishing the press is enough: the test does not call reconcile again, so the drop that
    // follows comes from the controller acting on the deferred mark.
    m.run(std::move(pressing));
    EXPECT_FALSE(m.home->reconcileDeferred());
    EXPECT_FALSE(m.home->state().meteredMode);
}

// Both switches come while the knob's start is unanswered, so each has a move that must wait. The
// later one replaces the earlier: no start of entry 3 appears in either round, and with a failed
// tunnel the remaining move is dropped too.
TEST(MeteredModeReconcile, TwoSwitchesWhileBusyLeaveTheLaterMoveAndItRunsOnlyOnAConnectedTunnel) {
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "down");
        ModeRig m;
        m.start();
        m.rig.vpn.hold = true;
        m.home->publish({.exactEntry = true});
        auto pressing = m.home->pressKnob();
        ASSERT_TRUE(m.enter(MeteredEnableSource::netCheck));
        ASSERT_TRUE(m.leave(MeteredDisableSource::human));
        // Set before the answer, so the controller finds the final tunnel state when the command
        // ends. It stands on kLimit although the knob started entry 1, which gives the move to the
        // ordinary entry something to do.
        m.rig.setVpn(connected ? VpnActionState::connected : VpnActionState::failed, connected ? kLimit : 0);
        // Lifted before the answer, because the held move may send a start of its own right after
        // it, and that one should not be left hanging.
        m.rig.vpn.hold = false;
        m.rig.vpn.answer(VpnCommandResult::success());
        m.run(std::move(pressing));
        // The knob's start, then at most the last move: the tunnel stands on a limit entry, the mode
        // is off now.
        const QStringList expected = connected
                                         ? QStringList{"1 0 тумблер", "1 0 режим для мобильной сети: «На безлимит»"}
                                         : QStringList{"1 0 тумблер"};
        EXPECT_EQ(m.starts(), expected);
    }
}

// The drop happens in two steps. The quota update itself, with no task to run, switches the mode
// off and marks the change of entry as pending; the next session sync then picks the entry.
TEST(MeteredModeQuota, AnExceededQuotaSwitchesTheModeOffOnceThenAutoTakesAnOrdinaryEntry) {
    ModeRig m;
    m.start();
    m.modeOn(true);
    m.quota.update(quotaIn("exceeded"));
    // The same state a second time must do nothing: the filter below still finds one line.
    m.quota.update(quotaIn("exceeded"));
    EXPECT_EQ(m.rig.lines.filter(kPrefix + "лимит закончился — обычный режим").size(), 1);
    EXPECT_FALSE(m.home->state().meteredMode);
    EXPECT_TRUE(m.home->state().autoPick);
    EXPECT_FALSE(m.storedMode());
    EXPECT_TRUE(m.rig.prefs.read(prefkeys::vnAutoPick).valueOr(false));
    EXPECT_TRUE(m.home->switchToOrdinaryPending()) << "nothing runs: the entry may change";

    // The next sync's re-find picks "Авто" of the ordinary group.
    m.run(m.home->syncSession());
    EXPECT_FALSE(m.home->switchToOrdinaryPending());
    EXPECT_EQ(m.home->state().selectedEntryId, kOrdinary);
    EXPECT_TRUE(m.home->state().pickedByAutomation);
    EXPECT_TRUE(m.rig.lines.contains(kPrefix + "лимит закончился — выбран «Авто» обычной группы, вход «nl»"));

    // Back to "ok" and exceeded again: a new turn.
    m.modeOn();
    m.quota.update(quotaIn("ok"));
    // Set before the update, because the tunnel's state at that moment decides whether the entry
    // may change later.
    m.rig.setVpn(VpnActionState::connected, kLimit);
    m.quota.update(quotaIn("exceeded"));
    EXPECT_FALSE(m.home->state().meteredMode);
    EXPECT_FALSE(m.home->switchToOrdinaryPending()) << "a running tunnel keeps its entry";
}

// The switch a spent quota leaves to the next sync is the automation's: a person who picks
// meanwhile keeps what they picked.
TEST(MeteredModeQuota, APersonsPickBeforeTheNextSyncCancelsTheSwitchToTheOrdinaryGroup) {
    // Neither candidate is kOrdinary, the entry the automation would take, so a switch that was
    // wrongly carried out would show. The limit entry is included to show that a spent quota does
    // not override a person's pick either.
    for (const qint64 picked : {kOtherOrdinary, kOtherLimit}) {
        SCOPED_TRACE(picked);
        ModeRig m;
        m.start();
        m.modeOn(true);
        m.quota.update(quotaIn("exceeded"));
        // Without a pending switch the rest would pass without testing anything.
        ASSERT_TRUE(m.home->switchToOrdinaryPending());
        m.run(m.home->pickEntryByPerson(m.rig.entries.rows.value(picked), false, true));
        m.run(m.home->syncSession());
        EXPECT_EQ(m.home->state().selectedEntryId, picked);
        // The spent quota had turned "Авто" on; the person's pick turns it off again, and the sync
        // must not bring it back.
        EXPECT_FALSE(m.home->state().autoPick);
        EXPECT_FALSE(m.home->state().pickedByAutomation);
        EXPECT_TRUE(m.rig.lines.filter(kPrefix + "лимит закончился — выбран").isEmpty());
    }
}

TEST(MeteredModeQuota, APersonsPickOfALimitEntryMakesTheAutomationsModeTheirs) {
    ModeRig m;
    m.start();
    // An automatic source may enter the mode only under "Авто", so this comes before the switch.
    m.home->publish({.autoPick = true});
    ASSERT_TRUE(m.enter(MeteredEnableSource::automatic));
    // Makes sure that there is a record to clear, or the comparison with an empty
    // MeteredAutomation below would hold from the start.
    ASSERT_TRUE(m.home->meteredAutomation().enteredAtMs);
    m.run(m.home->pickEntryByPerson(m.rig.entries.rows.value(kOtherLimit), false, true));
    EXPECT_TRUE(m.home->state().meteredMode);
    EXPECT_FALSE(m.home->state().meteredByAuto);
    EXPECT_EQ(m.home->meteredAutomation(), HomeController::MeteredAutomation{});
    // The second pick shows the other side: a limit entry keeps the mode and changes whose it is,
    // an ordinary entry ends it in the state and in the preferences.
    m.run(m.home->pickEntryByPerson(m.rig.entries.rows.value(kOrdinary), false, true));
    EXPECT_FALSE(m.home->state().meteredMode);
    EXPECT_FALSE(m.storedMode());
}
