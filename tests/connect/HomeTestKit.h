/*
 * Builds a home controller on top of recording fakes, so a test can drive it and stop it midway
 * through an asynchronous step. HomeRig owns the fakes and hands their addresses to the
 * controllers it makes, so it must outlive them and stay at one address. A held call is recorded
 * first and waits afterwards, on a shared Gate or, for VPN commands, on an event of its own. The
 * test can therefore see that a call has arrived, change the fake's data, and then let it finish
 * with the changed data.
 */
#pragma once
// Scripted neighbours of the home controller: a VPN service whose commands answer when the test
// says, a screen that records what it was asked to show, stored entries whose reads can be held,
// a session holder whose sync can be held, and hooks whose automatic choice can be held.
#include "common/AppLifecycle.h"
#include "common/ToastService.h"
#include "connect/AppStateStore.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QStringList>
#include <deque>
#include <memory>

namespace vornak::test {

// A gate a scripted call waits behind while it is closed.
struct Gate {
    bool closed = false;
    std::shared_ptr<AsyncEvent> event = std::make_shared<AsyncEvent>();
    // A fresh event is needed because the previous one may already be set by open(), and a set
    // event would hold nobody. Calls already waiting keep the event they started on, so open the
    // gate before closing it again: open() sets just the latest event.
    void close() {
        closed = true;
        event = std::make_shared<AsyncEvent>();
    }
    void open() {
        closed = false;
        event->set();
    }
    // The event is copied to a local before the wait, so a close() that replaces the member cannot
    // destroy or swap the event this call is suspended on. The closed flag is read once, at entry.
    QCoro::Task<> pass() {
        if (!closed) co_return;
        auto e = event;
        co_await e->wait();
    }
};

class ScriptedVpn : public HomeVpnControl {
public:
    // Shared between the suspended command and the calls list, so growth of the list leaves the
    // record in place. Both result and error must be filled in before done is set, because the
    // command reads them as soon as it resumes.
    struct Call {
        QString what;  // "start", "stop", "restart"
        qint64 entryId = 0;
        bool automation = false;
        QString reason;
        std::shared_ptr<AsyncEvent> done = std::make_shared<AsyncEvent>();
        VpnCommandResult result = VpnCommandResult::success();
        std::exception_ptr error{};
    };

    // Held: commands wait until answer(); else they answer `next` at once.
    bool hold = false;
    // Used for commands issued while hold is false. It is read when the command starts, so
    // changing it later leaves earlier results alone.
    VpnCommandResult next = VpnCommandResult::success();
    bool blocked = false;
    int busy = 0;
    int operation = 0;
    int person = 0;  // a person's commands noted
    std::vector<std::shared_ptr<Call>> calls;
    QStringList* lines = nullptr;

    QCoro::Task<VpnCommandResult> startEntry(qint64 entryId, bool automation, QString reason) override {
        return run({.what = QStringLiteral("start"), .entryId = entryId, .automation = automation, .reason = reason});
    }
    QCoro::Task<VpnCommandResult> requestStop(QString reason) override {
        return run({.what = QStringLiteral("stop"), .reason = reason});
    }
    QCoro::Task<VpnCommandResult> restart(QString reason) override {
        return run({.what = QStringLiteral("restart"), .reason = reason});
    }
    QCoro::Task<> refreshStatus() override { co_return; }
    bool automationBlocked() const override { return blocked; }
    int busyCount() const override { return busy; }
    int operationId() const override { return operation; }
    int personCommands() const override { return person; }
    void notePersonCommand() override { ++person; }

    // Searches in order of issue, so the oldest unanswered command comes first, and gives null
    // when none waits. With "start 5" and then "stop" held, the first answer() finishes the start
    // and the second finishes the stop.
    std::shared_ptr<Call> pending() const {
        for (const auto& c : calls)
            if (!c->done->isSet()) return c;
        return nullptr;
    }
    // Answers the oldest command still waiting.
    void answer(VpnCommandResult result) {
        if (auto c = pending()) {
            c->result = std::move(result);
            c->done->set();
        }
    }
    // Makes the oldest waiting command throw instead of returning a result; does nothing when no
    // command waits.
    void fail(std::exception_ptr error) {
        if (auto c = pending()) {
            c->error = error;
            c->done->set();
        }
    }
    // Lists answered and waiting commands alike, in order of issue. Only a start carries its entry
    // id: startEntry(7, ...) followed by requestStop(...) gives "start 7", "stop".
    QStringList summary() const {
        QStringList out;
        for (const auto& c : calls)
            out << (c->what + (c->what == QLatin1String("start") ? QStringLiteral(" %1").arg(c->entryId) : QString()));
        return out;
    }

private:
    // Common path of the three commands. The call is listed and the operation number raised before
    // any waiting, so a test can find a held command through pending().
    QCoro::Task<VpnCommandResult> run(Call call) {
        auto c = std::make_shared<Call>(std::move(call));
        calls.push_back(c);
        ++operation;
        // Hold is checked once per command: clearing it later does not release those already
        // waiting, which still need answer() or fail().
        if (!hold) {
            c->result = next;
            c->done->set();
        }
        co_await c->done->wait();
        // An error takes precedence over the result, which still holds its default success after
        // fail().
        if (c->error) std::rethrow_exception(c->error);
        co_return c->result;
    }
};

class FakeUi : public HomeUiHost {
public:
    bool isMounted = true;
    QStringList toasts;
    QStringList opened;
    std::deque<bool> answers;  // confirm answers; none left: false

    bool mounted() const override { return isMounted; }
    void showToast(const QString& text, std::optional<double>) override { toasts << text; }
    // Takes one scripted answer per question, front first. With answers {true}, the first question
    // is accepted and the second is declined.
    QCoro::Task<bool> confirm(QString, QString body, QString) override {
        opened << QStringLiteral("confirm: ") + body;
        bool answer = false;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    void openAlwaysOnSheet() override { opened << QStringLiteral("always-on sheet"); }
    void openAppSettings() override { opened << QStringLiteral("app settings"); }
    // The mobile network mode's sheets and ways: each recorded; the info sheet answers `infoAnswer`.
    std::optional<bool> infoAnswer;
    QCoro::Task<std::optional<bool>> showMeteredInfoSheet(bool fromOffer) override {
        opened << (fromOffer ? QStringLiteral("info sheet from the offer") : QStringLiteral("info sheet"));
        co_return infoAnswer;
    }
    void openNetCheck() override { opened << QStringLiteral("net check"); }
    void openTopUpSheet(bool enable) override {
        opened << (enable ? QStringLiteral("top-up, then on") : QStringLiteral("top-up"));
    }
    void goHome() override { opened << QStringLiteral("home"); }
    // Another page above the home page; toasts with an action keep the action.
    bool covered = false;
    bool homeCovered() const override { return covered; }
    // Holds actions of action toasts only, so its indexes differ from those in toasts: after a
    // plain toast and then one with an action, the text is toasts[1] but the action is
    // toastActions[0].
    std::vector<std::function<void()>> toastActions;
    void showActionToast(const QString& text, const QString& label, std::function<void()> action,
                         std::optional<double>) override {
        toasts << text + QStringLiteral(" [") + label + QLatin1Char(']');
        toastActions.push_back(std::move(action));
    }
    QCoro::Task<> showTrialOfferSheet(TrialOffer) override {
        opened << QStringLiteral("trial offer");
        co_return;
    }
    // The Limit offer's scripted choice.
    LimitOfferAnswer offerAnswer = LimitOfferAnswer::notNow;
    QCoro::Task<LimitOfferAnswer> askLimitOffer() override {
        opened << QStringLiteral("limit offer");
        co_return offerAnswer;
    }
};

class FakeEntries : public HomeEntryStore {
public:
    QMap<qint64, CoreConfigRow> rows;
    qint64 sessionSubId = 1;
    Gate gate;
    int reads = 0;
    std::function<void(qint64 id)> onRead;  // each read of one row, before it answers

    void put(const CoreConfigRow& row) { rows.insert(row.id, row); }

    // The count and onRead come before the gate, the lookup after it, so a held read returns the
    // row as it stands on release. An unknown id yields a successful but empty optional, not an
    // error.
    QCoro::Task<Expected<std::optional<CoreConfigRow>>> row(qint64 id) override {
        ++reads;
        if (onRead) onRead(id);
        auto passing = gate.pass();
        co_await passing;
        const auto it = rows.constFind(id);
        co_return it == rows.constEnd() ? std::optional<CoreConfigRow>() : std::optional<CoreConfigRow>(*it);
    }
    // Returns the rows of sessionSubId in ascending id order, since QMap iterates by key. These
    // reads pass the same gate but neither raise the count nor call onRead.
    QCoro::Task<Expected<QList<CoreConfigRow>>> sessionRows() override {
        auto passing = gate.pass();
        co_await passing;
        QList<CoreConfigRow> out;
        for (const CoreConfigRow& r : rows)
            if (r.subId == sessionSubId) out << r;
        co_return out;
    }
};

class FakeSession : public HomeSession {
public:
    AccessInfo accessInfo;
    qint64 intervalSeconds = 300;
    bool showTab = true;
    bool signOutOnSync = false;
    std::function<void()> onSync;  // the rewrite a sync makes
    Gate gate;
    int syncs = 0;
    EventStream<int> changes;

    // Order matters: the rewrite and the signed-out flag are in place before the change is
    // published, so listeners already see the state after the sync.
    QCoro::Task<> sync(bool) override {
        ++syncs;
        auto passing = gate.pass();
        co_await passing;
        if (onSync) onSync();
        // Assigned rather than accumulated: a later sync with signOutOnSync false clears a
        // sign-out that nobody has taken yet.
        signedOut_ = signOutOnSync;
        changes.publish(syncs);
    }
    // Reading resets the flag, so one sign-out is reported once.
    bool takeSignedOut() override { return std::exchange(signedOut_, false); }
    AccessInfo access() const override { return accessInfo; }
    qint64 refreshIntervalSeconds() const override { return intervalSeconds; }
    bool showMeteredTabForView() const override { return showTab; }
    void restoreShowMeteredTab() override {}
    // No session of the account loaded yet (before the first sync), and the flag cached from the
    // account's last answer.
    bool loaded = true;
    std::optional<bool> cachedTab;
    bool sessionLoaded() const override { return loaded; }
    std::optional<bool> cachedShowMeteredTab() const override { return cachedTab; }
    // The published number is dropped; listeners learn only that something changed.
    Subscription subscribeChanges(std::function<void()> listener) override {
        return changes.subscribe([listener](const int&) { listener(); });
    }
    // The loaded session and the sign-in count.
    std::optional<SessionData> data;
    quint64 generation = 1;
    std::optional<SessionData> currentSession() const override { return data; }
    quint64 sessionGeneration() const override { return generation; }

private:
    bool signedOut_ = false;
};

// Everything a controller needs, scripted; `make()` builds one whose init the test runs.
struct HomeRig {
    HomeRig() : HomeRig(false) {}
    // Preferences held in memory: for runs that make thousands of controllers.
    explicit HomeRig(bool prefsInMemory)
        : kv(prefsInMemory ? KeyValueStore::inMemory() : KeyValueStore(dir.file(QStringLiteral("prefs.json")))) {
        // Counted before the gate, so a test can tell that the choice has begun while it is still
        // held. It ends with false, as does fastPick, which has no gate.
        hooks.autoChoice = [this](HomeController&) -> QCoro::Task<bool> {
            ++autoChoices;
            auto passing = autoChoiceGate.pass();
            co_await passing;
            co_return false;
        };
        hooks.fastPick = [this](HomeController&) -> QCoro::Task<bool> {
            ++fastPicks;
            co_return false;
        };
    }

    // Declaration order is initialization order: kv may take its file path from dir, prefs is
    // built on kv, and store on prefs. Keep these members in this sequence.
    TempAppDir dir;
    KeyValueStore kv;
    Preferences prefs{kv};
    QStringList lines;
    AppStateStore store{&prefs, [](const QString&) {}};
    ScriptedVpn vpn;
    FakeUi ui;
    FakeEntries entries;
    FakeSession session;
    ToastService toasts;
    HomeHooks hooks;
    ObservableValue<qint64> cleared{0};
    AppLifecycle lifecycle;
    FirstRunTip tip;
    // The check of all countries: each pass is recorded and stores its sweep time.
    QStringList sweeps;
    HomeController::Parts::Sweep sweep{
        .markBusy = [this](bool busy) { store.setPinging(busy); },
        .pingSubscription = [this](qint64 subId, bool followUp) -> QCoro::Task<Status> {
            // Subscription 7 is logged as "ping 7", or "ping 7 +load" for a follow-up.
            sweeps << QStringLiteral("ping %1%2").arg(subId).arg(followUp ? QStringLiteral(" +load") : QString());
            (void)prefs.write(prefkeys::vnLastPingSweepAt, vornak::clock().nowUtc());
            co_return Status{};
        },
        .reportEntryProbes = [this](qint64 subId) -> QCoro::Task<> {
            sweeps << QStringLiteral("report %1").arg(subId);
            co_return;
        },
    };
    Gate autoChoiceGate;
    bool quotaOut = false;
    int autoChoices = 0;
    int fastPicks = 0;

    // The quota function reads quotaOut at each call, so a test may flip it after the controller
    // exists. Pass runInit as false to build one with startInit off.
    std::unique_ptr<HomeController> make(bool runInit = true) {
        auto c = std::make_unique<HomeController>(HomeController::Parts{
            .store = &store,
            .prefs = &prefs,
            .vpn = &vpn,
            .ui = &ui,
            .entries = &entries,
            .session = &session,
            .toasts = &toasts,
            .quotaExhausted = [this] { return quotaOut; },
            .log = [this](const QString& line) { lines << line; },
            .hooks = &hooks,
            .startInit = runInit,
            .dataCleared = &cleared,
            .lifecycle = &lifecycle,
            .tip = &tip,
            .sweep = sweep,
            .readMembers = [] { return std::optional<QMap<QString, MemberRef>>(); },
        });
        return c;
    }

    // One on the process-wide hooks, as start-up's wiring installs them; its init is the test's.
    std::unique_ptr<HomeController> makeOnProcessHooks() {
        // The rig's own hooks are not handed over here, so its autoChoice and fastPick scripts are
        // not supplied to this controller. Designated initializers must follow the declaration
        // order of Parts.
        return std::make_unique<HomeController>(HomeController::Parts{
            .store = &store,
            .prefs = &prefs,
            .vpn = &vpn,
            .ui = &ui,
            .entries = &entries,
            .session = &session,
            .toasts = &toasts,
            .quotaExhausted = [this] { return quotaOut; },
            .log = [this](const QString& line) { lines << line; },
            .startInit = false,
            .dataCleared = &cleared,
            .lifecycle = &lifecycle,
            .tip = &tip,
            .sweep = sweep,
            .readMembers = [] { return std::optional<QMap<QString, MemberRef>>(); },
        });
    }

    // The running id is stored before the state, so code that reacts to the state change already
    // finds the matching id.
    void setVpn(VpnActionState state, qint64 running) {
        store.setRunningConfigId(running);
        store.setVpnActionState(state);
    }
};

}  // namespace vornak::test
