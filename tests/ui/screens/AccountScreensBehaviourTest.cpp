// The account pages' state over fake services, a fake router and the fake clock: the account rows,
// the devices flows, the invitation code sheet, the TV approval phases and the TV link handler.
#include "common/Async.h"
#include "i18n/Locales.h"
#include "support/TestSupport.h"
#include "ui/screens/account/AccountModel.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/DevicesModel.h"
#include "ui/screens/account/ReferralModels.h"
#include "ui/screens/account/TvConfirmModel.h"
#include "ui/screens/account/TvLinkHandler.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/Router.h"

#include <QQuickItem>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// An answer the test gives when it wants; counts the calls.
template <typename T>
struct Gate {
    // Shared because release() replaces the event while calls are still waiting on the old one.
    // Each waiting call keeps its own reference, so its event lives until it has resumed.
    std::shared_ptr<AsyncEvent> ready = std::make_shared<AsyncEvent>();
    T value{};
    int calls = 0;
    // The count rises at the call itself, since a QCoro task runs at once up to its first wait.
    // The value is read from the gate after resuming, so calls waiting together all get the same
    // answer.
    QCoro::Task<T> wait() {
        ++calls;
        auto event = ready;
        co_await event->wait();
        co_return value;
    }
    void release(T v) {
        // The order matters: the value is stored first, then a new event is put in place, and only
        // then is the old one set. Setting it resumes the waiting code at once, and if that code
        // calls the gate again it must wait for the next answer and not find this one. A release
        // with nobody waiting is lost.
        value = std::move(v);
        auto event = ready;
        ready = std::make_shared<AsyncEvent>();
        event->set();
    }
};

class FakeRouter final : public Router {
public:
    void go(const QString& path, const QVariant&) override {
        calls << QStringLiteral("go ") + path;
        at = path;
        notifyChanged();
    }
    void push(const QString& path, const QVariant& extra) override {
        calls << QStringLiteral("push ") + path + (extra.isValid() ? QLatin1Char(' ') + extra.toString() : QString());
        at = path;
        notifyChanged();
    }
    // Logs like an ordinary push and then stays suspended until the test releases `popped`. This
    // plays a page that remains open above the caller; pop() does not release it.
    QCoro::Task<> pushUntilPopped(QString path, QVariant extra) override {
        push(path, extra);
        co_await popped.wait();
    }
    bool canPop() const override { return poppable; }
    bool pop() override {
        calls << QStringLiteral("pop");
        return poppable;
    }
    void closeAllSheets(QQuickItem*) override {}
    QString location() const override { return at; }
    void moveTo(const QString& path) {
        at = path;
        notifyChanged();
    }

    QStringList calls;
    QString at;
    bool poppable = true;
    Gate<int> popped;
};

// Unlike a write-only fake, this one returns what the test puts in `content`, which the paste
// check needs.
class FakeClipboard final : public RoutingShareClipboard {
public:
    void copy(const QString& text) override { copied << text; }
    QString read() override { return content; }
    QStringList copied;
    QString content;
};

DeviceEntry device(qint64 id, const char* name, bool current = false) {
    DeviceEntry d;
    d.id = id;
    d.name = QString::fromUtf8(name);
    d.platform = QStringLiteral("windows");
    d.current = current;
    return d;
}

DevicesInfo devices(std::initializer_list<DeviceEntry> list, qint64 limit = 5) {
    DevicesInfo info;
    info.devices = list;
    info.limit = limit;
    // Derived from the list, so the counter follows the rows: two devices with the default limit
    // read "2 of 5 devices".
    info.used = info.devices.size();
    return info;
}

// Inheriting the fake clock gives tests `clock` directly and keeps it in force from before the
// constructor body until after the destructor body, so timers started by models in a test run on
// it.
class AccountScreens : public ::testing::Test, public test::FakeClockFixture {
protected:
    // The services are saved in the initialiser list, before the body replaces them.
    AccountScreens() : saved_(AccountServices::instance()) {
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        setAppRouter(&router);
        AccountServices s;
        // Read at the time of the call, so a test can assign a new session and then publish a
        // change to have it noticed.
        s.session = [this] { return session; };
        // The published number carries nothing and is thrown away; publishing only says that the
        // session should be read again. The model stays subscribed for as long as it keeps the
        // returned subscription.
        s.watchSession = [this](std::function<void()> fn) { return sessionChanges.subscribe([fn](const int&) { fn(); }); };
        s.email = [this] { return email; };
        s.isSignedIn = [this] { return signedIn; };
        s.fetchDevices = [this] { return fetch.wait(); };
        // A plain lambda that returns the gate's task, not a coroutine, so its captures are
        // finished with before anything suspends. The entry is logged before the wait begins, so
        // the log shows the order of the requests and not of the answers.
        s.renameDevice = [this](qint64 id, QString name) {
            log << QStringLiteral("rename %1 %2").arg(id).arg(name);
            return renamed.wait();
        };
        s.deleteDevice = [this](qint64 id) {
            log << QStringLiteral("delete %1").arg(id);
            return deleted.wait();
        };
        s.syncSession = [this]() -> QCoro::Task<> {
            log << QStringLiteral("sync");
            co_return;
        };
        s.applyReferral = [this](QString code) {
            log << QStringLiteral("apply ") + code;
            return applied.wait();
        };
        s.lookupTvCode = [this](QString code) {
            log << QStringLiteral("lookup ") + code;
            return lookup.wait();
        };
        s.decideTv = [this](QString code, bool approve) {
            log << (approve ? QStringLiteral("approve ") : QStringLiteral("deny ")) + code;
            return decision.wait();
        };
        s.confirm = [this](QQuickItem*, QString title, QString, QString) {
            log << QStringLiteral("ask ") + title;
            return confirmed.wait();
        };
        s.askDeviceName = [this](QQuickItem*, QString current) {
            log << QStringLiteral("name sheet ") + current;
            return newName.wait();
        };
        // Lets the deletion flow run to its end without a server or real data. Clearing the data
        // succeeds silently, while deleting and navigating through this environment would both
        // show in the log.
        s.deletionEnv = [this] {
            AccountPageEnv env;
            env.deleteAccount = [this]() -> QCoro::Task<bool> {
                log << QStringLiteral("delete account");
                co_return true;
            };
            env.clearAppData = []() -> QCoro::Task<bool> { co_return true; };
            env.appGo = [this](const QString& route) { log << QStringLiteral("app go ") + route; };
            return env;
        };
        s.clipboard = &clipboard;
        // Kept apart from the log, so a test can compare requests exactly without listing the
        // toasts between them.
        s.appToast = [this](const QString& text) { toasts << text; };
        AccountServices::instance() = s;
        TvLinkHandler::instance().reset();
    }
    // Undoes the constructor's global changes while the members still exist. The router pointer
    // and the lambdas that capture this fixture must not stay installed after it.
    ~AccountScreens() override {
        AccountServices::instance() = saved_;
        TvLinkHandler::instance().reset();
        setAppRouter(nullptr);
        setLanguageProvider({});
    }
    void settle() {
        // Several passes, because handling one event can post another. Most tests need none, as
        // releasing a gate resumes the waiting code directly; the account deletion test uses it.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    FakeRouter router;
    std::optional<SessionData> session;
    EventStream<int> sessionChanges;
    QString email;
    bool signedIn = true;
    QStringList log;
    QStringList toasts;
    FakeClipboard clipboard;
    Gate<std::optional<DevicesInfo>> fetch;
    Gate<bool> renamed, deleted, confirmed;
    Gate<std::optional<QString>> newName;
    Gate<ReferralOutcome> applied;
    Gate<TvCodeInfo> lookup;
    Gate<TvDecision> decision;

private:
    AccountServices saved_;
};

TvCodeInfo tvInfo(TvInfoStatus status, std::optional<qint64> retryAfter = std::nullopt) {
    TvCodeInfo info;
    info.status = status;
    info.deviceName = QStringLiteral("My android tv");
    info.platform = TvDevicePlatform::androidTv;
    info.retryAfterSeconds = retryAfter;
    return info;
}

TvDecision tvDecision(TvDecisionStatus status, const QString& message = {}) {
    TvDecision d;
    d.status = status;
    d.message = message;
    return d;
}

}  // namespace

// The rows read the session and follow its changes; the plan row goes to the plan tab, the
// devices row pushes the devices page, and delete runs the deletion flow to the sign-in page.
TEST_F(AccountScreens, AccountRowsAndTheirActions) {
    // Created with neither a session nor an email, so the first checks cover the fallback texts.
    // The devices row stays blank instead of showing a made-up count.
    AccountModel account;
    EXPECT_EQ(account.cardTitle(), QStringLiteral("Account"));
    EXPECT_EQ(account.emailRowTitle(), QStringLiteral("—"));
    EXPECT_EQ(account.planText(), QStringLiteral("No plan"));
    EXPECT_EQ(account.devicesSubtitle(), QString());

    email = QStringLiteral("anna@example.com");
    SessionData s;
    s.subscription.status = QStringLiteral("active");
    s.subscription.planCode = QStringLiteral("pro");
    s.subscription.planTitle = QStringLiteral("PRO");
    s.deviceLimit = 5;
    s.deviceUsed = 2;
    session = s;
    // The model already exists and has been read once, so it has to be told about the new values.
    sessionChanges.publish(0);
    EXPECT_EQ(account.cardTitle(), QStringLiteral("anna@example.com"));
    EXPECT_EQ(account.planText(), QStringLiteral("PRO"));
    EXPECT_EQ(account.devicesSubtitle(), QStringLiteral("2 of 5 devices"));
    EXPECT_EQ(account.cardAccessibleName(), QStringLiteral("Account anna@example.com, PRO"));

    account.openPlan();
    account.openDevices();
    account.openAccount();
    EXPECT_EQ(router.calls, (QStringList{"go /plan", "push /devices", "push /more/account"}));

    // A bare item is enough to stand for the page that owns the flow; no window is involved.
    QQuickItem page;
    account.deleteAccount(&page);
    EXPECT_EQ(log, (QStringList{"ask Delete account?"}));
    confirmed.release(true);
    settle();
    // The exact match also shows that the environment's own navigation was not used: the sign-in
    // page is reached through the router.
    EXPECT_EQ(log, (QStringList{"ask Delete account?", "delete account"}));
    EXPECT_EQ(router.calls.last(), QStringLiteral("go /login"));
}

TEST_F(AccountScreens, DevicesFailedReloadKeepsTheList) {
    DevicesModel model;
    model.load();
    EXPECT_TRUE(model.loading());
    // No value means that the read failed, which is different from an empty list read
    // successfully, as at the end of this test.
    fetch.release(std::nullopt);
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.failedEmpty());

    model.load();
    EXPECT_TRUE(model.loading()) << "no list yet: the spinner";
    fetch.release(devices({device(1, "Desk", true), device(2, "Phone")}));
    ASSERT_EQ(model.rows().size(), 2);
    EXPECT_EQ(model.counter(), QStringLiteral("2 of 5 devices"));

    model.load();
    EXPECT_FALSE(model.loading()) << "the list stays while it is read again";
    // The same failure as the first one, but now there are rows to fall back on, so neither the
    // error state nor the empty state may take their place.
    fetch.release(std::nullopt);
    EXPECT_EQ(model.rows().size(), 2);
    EXPECT_FALSE(model.failedEmpty());
    EXPECT_FALSE(model.empty());

    model.load();
    fetch.release(devices({}));
    EXPECT_TRUE(model.empty());
}

// The three ways out of the name sheet, blank, dismissed and filled in, share one gate, and the
// log tells which of them went on to a request.
TEST_F(AccountScreens, DevicesRenameSendsTheTrimmedNameAndNothingForABlankOne) {
    DevicesModel model;
    QQuickItem page;
    model.load();
    fetch.release(devices({device(1, "Desk", true), device(2, "Phone")}));

    model.rename(2, &page);
    newName.release(QStringLiteral("   "));
    EXPECT_EQ(log, (QStringList{"name sheet Phone"})) << "a blank name sends nothing";

    model.rename(2, &page);
    newName.release(std::nullopt);
    // The two entries are the two openings of the sheet.
    EXPECT_EQ(log.size(), 2) << "a dismissed sheet sends nothing";

    QStringList shownToasts;
    // A failed rename is reported by the model's own signal and not by the app-wide toast, so it
    // has to be caught here.
    QObject::connect(&model, &DevicesModel::toastRequested, [&](const QString& t) { shownToasts << t; });
    model.rename(2, &page);
    newName.release(QStringLiteral("  Work phone "));
    EXPECT_EQ(log.last(), QStringLiteral("rename 2 Work phone"));
    renamed.release(false);
    EXPECT_EQ(shownToasts, (QStringList{"Couldn't rename the device"}));
    EXPECT_EQ(fetch.calls, 1) << "a failed rename keeps the list as it is";

    model.rename(2, &page);
    newName.release(QStringLiteral("Work phone"));
    renamed.release(true);
    // The second read is left unanswered; it is enough that the rename started it.
    EXPECT_EQ(fetch.calls, 2) << "a rename reloads the list";
}

TEST_F(AccountScreens, DevicesUnbindReloadsThenSyncsAndNeverTouchesThisDevice) {
    DevicesModel model;
    QQuickItem page;
    model.load();
    fetch.release(devices({device(1, "Desk", true), device(2, "Phone")}));
    const QVariantList rows = model.rows();
    EXPECT_FALSE(rows[0].toMap().value("canUnbind").toBool());
    EXPECT_TRUE(rows[1].toMap().value("canUnbind").toBool());

    // Called directly, past the hidden button, to show that the model itself refuses. It does so
    // before asking, so not even the question is logged.
    model.unbind(1, &page);
    EXPECT_TRUE(log.isEmpty()) << "this device is never unbound from its own list";

    model.unbind(2, &page);
    confirmed.release(false);
    EXPECT_EQ(log, (QStringList{"ask Unbind this device?"}));

    model.unbind(2, &page);
    confirmed.release(true);
    EXPECT_EQ(log.last(), QStringLiteral("delete 2"));
    deleted.release(true);
    // The order after a deletion: the list is requested first and the session is synced once it
    // has arrived. The gate holds the list back, which makes the gap between the two steps
    // visible.
    EXPECT_EQ(fetch.calls, 2);
    EXPECT_FALSE(log.contains("sync")) << "the session follows the reloaded list";
    fetch.release(devices({device(1, "Desk", true)}));
    EXPECT_EQ(log.last(), QStringLiteral("sync"));
    EXPECT_EQ(model.rows().size(), 1);
}

// A page closed while its request runs drops the answer: no reload, no toast, no session reload.
TEST_F(AccountScreens, DevicesPageClosedMidRequestChangesNothing) {
    // Both live on the heap so that each can be destroyed while a request is still waiting.
    auto model = std::make_unique<DevicesModel>();
    auto page = std::make_unique<QQuickItem>();
    model->load();
    fetch.release(devices({device(1, "Desk", true), device(2, "Phone")}));
    model->unbind(2, page.get());
    confirmed.release(true);
    // Here the page goes but the model stays, so dropping the answer depends on the page's
    // lifetime alone. The deletion then succeeds and is still not followed up.
    page.reset();
    deleted.release(true);
    EXPECT_EQ(fetch.calls, 1);
    EXPECT_FALSE(log.contains("sync"));

    model->load();
    // Now the model itself goes in the middle of a read. The two reads counted below are the first
    // load and this one; the late answer starts no third.
    model.reset();
    fetch.release(devices({}));  // lands on nothing
    EXPECT_EQ(fetch.calls, 2);
}

TEST_F(AccountScreens, ReferralSheetSendsOneNormalisedCodeAtATime) {
    ReferralSheetState sheet;
    // Three states are needed: no value while the sheet is open, and true or false for how it
    // closed.
    std::optional<bool> closedWith;
    QObject::connect(&sheet, &ReferralSheetState::closeRequested, [&](bool r) { closedWith = r; });

    sheet.apply();
    EXPECT_EQ(sheet.error(), QStringLiteral("Enter the code"));
    EXPECT_TRUE(log.isEmpty());

    sheet.setText(QStringLiteral("ab c12"));
    EXPECT_EQ(sheet.error(), QString()) << "typing clears the error";
    sheet.apply();
    // The gate has not answered yet, so this press comes while the first request is still running.
    sheet.apply();
    EXPECT_EQ(log, (QStringList{"apply ABC12"})) << "a second press while busy does nothing";
    EXPECT_TRUE(sheet.busy());

    // The empty message makes the sheet use its own text. The sheet stays open for another try,
    // and the typed code stays in it, so apply() below needs no new text.
    applied.release({ReferralApplyOutcome::invalidCode, QString()});
    EXPECT_FALSE(sheet.busy());
    EXPECT_EQ(sheet.error(), QStringLiteral("Could not apply the code"));
    EXPECT_FALSE(closedWith);

    sheet.apply();
    // Trying again cannot help someone already invited, so this outcome closes the sheet with
    // false and passes the server's words to a toast.
    applied.release({ReferralApplyOutcome::alreadyReferred, QStringLiteral("You were invited already")});
    EXPECT_EQ(closedWith, false);
    EXPECT_EQ(sheet.error(), QString()) << "not an error under the field";
    EXPECT_EQ(toasts, (QStringList{"You were invited already"}));
}

// A pasted invitation is longer than the field takes when typed: its code comes from the whole
// text, so the "ref=" part is not cut away before it is read.
TEST_F(AccountScreens, APastedInvitationGivesItsCode) {
    const QString invitation = QStringLiteral("My VORNAK code: ANNA7\nhttps://vornak.example/r?ref=ANNA7");
    // Guards the point of the test. The text has 56 characters, and its first 32 end inside the
    // link's host name, so cutting before reading would lose the "ref=" part.
    ASSERT_GT(invitation.size(), 32);
    ReferralSheetState sheet;
    sheet.setText(invitation);
    EXPECT_EQ(sheet.text(), QStringLiteral("ANNA7"));

    ReferralSheetState fromClipboard;
    // Words in front of the invitation must not hide the code.
    clipboard.content = QStringLiteral("Join me! ") + invitation;
    fromClipboard.pasteFromClipboard();
    EXPECT_EQ(fromClipboard.text(), QStringLiteral("ANNA7"));

    ReferralSheetState typed;
    // With no invitation in it, the text is taken as a typed code: raised to capitals and cut.
    typed.setText(QString(40, QLatin1Char('x')));
    EXPECT_EQ(typed.text(), QString(32, QLatin1Char('X'))) << "typing stops at 32";
}

// Runs the same two buttons twice, first without a share link and then with one, because the link
// changes both the shared text and the toast.
TEST_F(AccountScreens, ReferralCardCopiesAndShares) {
    SessionData s;
    ReferralInfo info;
    info.code = QStringLiteral("ANNA7");
    info.canApply = true;
    s.referral = info;
    session = s;
    ReferralCardModel card;
    ASSERT_TRUE(card.available());

    card.copyCode();
    card.share();
    // Without a link, sharing amounts to copying a sentence with the code, so its toast speaks of
    // the code as well.
    EXPECT_EQ(clipboard.copied, (QStringList{"ANNA7", "My VORNAK code: ANNA7"}));
    EXPECT_EQ(toasts, (QStringList{"Code copied", "Code copied"}));

    info.shareLink = QStringLiteral("https://vornak.example/r?ref=ANNA7");
    // These are copies, so the changed info has to be stored again at each level before the card
    // is told.
    s.referral = info;
    session = s;
    sessionChanges.publish(0);
    card.copyCode();
    card.share();
    // Skips the two entries of the first round.
    EXPECT_EQ(clipboard.copied.mid(2),
              (QStringList{"ANNA7", "My VORNAK code: ANNA7\nhttps://vornak.example/r?ref=ANNA7"}));
    EXPECT_EQ(toasts.mid(2), (QStringList{"Code copied", "Link copied"}));
}

// Retry depends on which step failed: after a failed lookup it looks up again, and after a failed
// decision it returns to the card that is already loaded.
TEST_F(AccountScreens, TvLookupFailureRetriesTheLookupAndDecisionFailureReturnsToReady) {
    TvConfirmModel tv;
    tv.setCode(QStringLiteral("abc-def"));
    tv.start();
    EXPECT_EQ(tv.phaseName(), QStringLiteral("loading"));
    lookup.release(tvInfo(TvInfoStatus::network));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("failed"));
    EXPECT_EQ(tv.message(), QStringLiteral("No connection to the server. Check your internet."));
    tv.retry();
    EXPECT_EQ(lookup.calls, 2) << "a failed lookup is looked up again";
    lookup.release(tvInfo(TvInfoStatus::ok));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("ready"));
    // The name already says what the device is, so the platform is not added. A name such as
    // "Living room" does get it in the window test.
    EXPECT_EQ(tv.deviceTitle(), QStringLiteral("My android tv"));
    EXPECT_EQ(tv.codeText(), QStringLiteral("ABC-DEF"));

    tv.approve();
    EXPECT_EQ(tv.phaseName(), QStringLiteral("approving"));
    // Pressed while the approval is unanswered, so it must be ignored; otherwise one code could
    // get two opposite decisions.
    tv.deny();
    EXPECT_EQ(decision.calls, 1) << "one decision at a time";
    decision.release(tvDecision(TvDecisionStatus::serverError));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("failed"));
    tv.retry();
    EXPECT_EQ(tv.phaseName(), QStringLiteral("ready"));
    EXPECT_EQ(lookup.calls, 2) << "the card comes back without a new lookup";
}

TEST_F(AccountScreens, TvDeviceLimitLeadsToTheDevicesAndBackToApprove) {
    TvConfirmModel tv;
    tv.setCode(QStringLiteral("ABCDEF"));
    tv.start();
    lookup.release(tvInfo(TvInfoStatus::ok));
    tv.approve();
    // The spaces around the text are there to show that the server's message is trimmed before
    // use.
    decision.release(tvDecision(TvDecisionStatus::deviceLimit, QStringLiteral("  Five of five  ")));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("deviceLimit"));
    EXPECT_EQ(tv.message(), QStringLiteral("Five of five")) << "the server's message wins";

    tv.openDevices();
    EXPECT_EQ(router.calls.last(), QStringLiteral("push /devices"));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("deviceLimit")) << "until the devices page closes";
    // Stands for the devices page closing. The user may have freed a place by then, so the card
    // returns to ready and the same code can be approved again.
    router.popped.release(0);
    EXPECT_EQ(tv.phaseName(), QStringLiteral("ready"));
    tv.approve();
    decision.release(tvDecision(TvDecisionStatus::ok));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("approved"));

    TvConfirmModel other;
    other.start();
    lookup.release(tvInfo(TvInfoStatus::ok));
    other.approve();
    // No message from the server this time, so the page's own text is used.
    decision.release(tvDecision(TvDecisionStatus::deviceLimit));
    EXPECT_EQ(other.message(), QStringLiteral("You've reached the device limit. Disconnect one of them in Devices"));
}

TEST_F(AccountScreens, TvApprovedClosesAfterItsDelayOrAtOnceWhenClosed) {
    {
        // The block ends this model before the next part, so no timer of its own can add to the
        // router's calls later.
        TvConfirmModel tv;
        tv.start();
        lookup.release(tvInfo(TvInfoStatus::ok));
        tv.approve();
        decision.release(tvDecision(TvDecisionStatus::ok));
        EXPECT_TRUE(tv.closeTimerRunning());
        // The delay is 1600 ms: nothing may happen at 1599, and one more millisecond closes the
        // page.
        clock.advance(1599);
        EXPECT_TRUE(router.calls.isEmpty());
        clock.advance(1);
        EXPECT_EQ(router.calls, (QStringList{"pop"}));
    }
    router.calls.clear();
    {
        TvConfirmModel tv;
        tv.start();
        lookup.release(tvInfo(TvInfoStatus::ok));
        tv.deny();
        decision.release(tvDecision(TvDecisionStatus::ok));
        EXPECT_EQ(tv.phaseName(), QStringLiteral("denied"));
        tv.close();
        EXPECT_FALSE(tv.closeTimerRunning());
        // Well past the 1600 ms delay, so a timer left running would have shown up as a second
        // pop.
        clock.advance(5000);
        EXPECT_EQ(router.calls, (QStringList{"pop"})) << "closed once; the timer never fires";
    }
    router.calls.clear();
    router.poppable = false;
    TvConfirmModel first;
    // Closed without ever being started; leaving must work before any lookup has run.
    first.close();
    EXPECT_EQ(router.calls, (QStringList{"go /home"})) << "as the first route there is nothing to pop";
}

TEST_F(AccountScreens, TvUnauthorizedFailsWhileSignedInAndHandsTheCodeBackWhenSignedOut) {
    TvConfirmModel tv;
    tv.setCode(QStringLiteral("ABCDEF"));
    tv.start();
    // The server refuses although the app believes it is signed in. That is treated as a failure
    // the user can retry, and the code is not queued, since no sign-in will follow to pick it up.
    lookup.release(tvInfo(TvInfoStatus::unauthorized));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("failed"));
    EXPECT_FALSE(TvLinkHandler::instance().pendingLink());

    signedIn = false;
    tv.retry();
    lookup.release(tvInfo(TvInfoStatus::unauthorized));
    EXPECT_EQ(tv.phaseName(), QStringLiteral("signedOut"));
    // Given back to the link handler, where it waits as a newly opened link would and can be
    // offered again after the sign-in.
    EXPECT_EQ(TvLinkHandler::instance().pendingLink(), QStringLiteral("ABCDEF"));

    // A wait given in seconds is rounded up to whole minutes: 61 s becomes 2 min, so the user is
    // not told to come back too early. An empty message means that only the phase is checked.
    const struct {
        TvInfoStatus status;
        std::optional<qint64> retryAfter;
        const char* phase;
        QString message;
    } lookups[] = {
        {TvInfoStatus::notFound, std::nullopt, "expired", QString()},
        {TvInfoStatus::tooManyAttempts, 61, "tooMany", "Too many attempts — try again in 2 min"},
        {TvInfoStatus::tooManyAttempts, std::nullopt, "tooMany", "Too many attempts. Try again later"},
        {TvInfoStatus::serverError, std::nullopt, "failed", "The server is temporarily unavailable — try again in a minute"},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.phase);
        // A new model for each row, so no phase or message carries over from the one before.
        TvConfirmModel page;
        page.start();
        lookup.release(tvInfo(c.status, c.retryAfter));
        EXPECT_EQ(page.phaseName(), QLatin1String(c.phase));
        if (!c.message.isEmpty()) {
            EXPECT_EQ(page.message(), c.message);
        }
    }
}

TEST_F(AccountScreens, TvAnswerAfterTheModelWentIsDropped) {
    auto tv = std::make_unique<TvConfirmModel>();
    tv->start();
    // Destroyed while its lookup is waiting. The release below resumes that call with no model
    // behind it, and the test passes by getting through it.
    tv.reset();
    lookup.release(tvInfo(TvInfoStatus::ok));  // nothing to redraw
    SUCCEED();
}

// The handler keeps a link's code for an hour; the same link right after the approval page took
// it is the same delivery again, later it is a new request.
TEST_F(AccountScreens, TvLinkHandlerRepeatWindowAndExpiry) {
    TvLinkHandler& handler = TvLinkHandler::instance();
    int changes = 0;
    // The subscription must be kept in a variable: the callback is registered only while it lives.
    // It is declared after the counter, so it ends before the counter does.
    Subscription watch = handler.onChange([&] { ++changes; });

    EXPECT_FALSE(handler.acceptLink(QStringLiteral("https://elsewhere.example/x")));
    // The hyphen is dropped and the letters are raised, so the three spellings used in this test
    // are one code.
    EXPECT_TRUE(handler.acceptLink(QStringLiteral("vornak://tv/abc-def")));
    EXPECT_EQ(handler.pendingLink(), QStringLiteral("ABCDEF"));
    EXPECT_TRUE(handler.takeHint());
    // Still reported as accepted: the return value says whether this is a TV link, not whether
    // anything changed.
    EXPECT_TRUE(handler.acceptLink(QStringLiteral("vornak://tv/ABC-DEF")));
    EXPECT_EQ(changes, 1) << "the same link while it waits changes nothing";
    EXPECT_FALSE(handler.takeHint()) << "and allows no second hint";

    // Taking the link starts the 5 s window in which the same code counts as a repeat.
    EXPECT_EQ(handler.takePendingLink(), QStringLiteral("ABCDEF"));
    clock.advance(4999);
    handler.acceptLink(QStringLiteral("vornak://tv/ABCDEF"));
    EXPECT_FALSE(handler.pendingLink()) << "delivered again right after it was taken";
    // 5000 ms since the link was taken. The delivery ignored at 4999 did not restart the window,
    // or this one would be ignored too.
    clock.advance(1);
    handler.acceptLink(QStringLiteral("vornak://tv/ABCDEF"));
    EXPECT_EQ(handler.pendingLink(), QStringLiteral("ABCDEF"));
    EXPECT_TRUE(handler.takeHint()) << "a new request allows a hint again";

    // Counted from the acceptance just above, not from the first time this code was seen.
    clock.advance(3'600'000);
    EXPECT_EQ(handler.pendingLink(), QStringLiteral("ABCDEF")) << "an hour to the microsecond still waits";
    clock.advanceMicros(1);
    EXPECT_FALSE(handler.pendingLink());

    handler.acceptLink(QStringLiteral("vornak://tv/ABCDE"));
    // An optional without a value would not equal the string, so this tells a waiting empty code
    // apart from no link at all.
    EXPECT_EQ(handler.pendingLink(), QString()) << "a TV link without a usable code still waits, empty";
}
