// The plan screens' state over fake services and a fake router: the tab follows the session and
// the locked list, the referral card's emphasis, the paywall's ways out and its options following
// the catalogue, the top-up sheet's choice and payment, the limit sheet's enable button and the
// purchase-list caption.
#include "common/Async.h"
#include "i18n/Locales.h"
#include "PlanTestSupport.h"
#include "support/TestSupport.h"
#include "ui/screens/plan/PaywallModel.h"
#include "ui/screens/plan/PlanScreenModel.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/screens/plan/PlanSheetModels.h"
#include "ui/shell/Router.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

// A listener list standing in for a service's change notifications.
struct Notifier {
    // Held through a shared pointer so that subscriptions can watch it weakly: cancelling one
    // after the notifier has gone does nothing instead of touching freed memory.
    std::shared_ptr<std::map<int, std::function<void()>>> listeners = std::make_shared<std::map<int, std::function<void()>>>();
    // Ids only grow, so a late cancel can't remove a newer listener, and the ordered map calls
    // listeners in the order they subscribed.
    int next = 0;
    // Returns the function that subscribes; calling watch() itself registers nothing. That
    // function holds this, so the notifier must outlive the services it is installed in.
    std::function<Subscription(std::function<void()>)> watch() {
        return [this](std::function<void()> fn) {
            const int id = ++next;
            (*listeners)[id] = std::move(fn);
            std::weak_ptr<std::map<int, std::function<void()>>> weak = listeners;
            return Subscription([weak, id] {
                if (auto l = weak.lock()) l->erase(id);
            });
        };
    }
    void notify() {
        // Works on a copy because a listener may subscribe or cancel during the round, which would
        // disturb a walk over the live map. A listener cancelled midway still gets this round's
        // call.
        const auto copy = *listeners;
        for (const auto& [id, fn] : copy) fn();
    }
};

using FakeRouter = test::RecordingPlanRouter;

// The installed services read the fixture's fields at the moment of the call. A test therefore
// changes a field first and then notifies, in that order, or the model would rebuild from the old
// value.
class PlanScreensBehaviour : public ::testing::Test {
protected:
    void SetUp() override {
        // The services are one shared instance, so the previous set is kept and put back
        // afterwards for the tests that follow.
        saved_ = PlanServices::instance();
        // A fixed language makes the expected English texts independent of the machine's settings.
        setLanguageProvider([] { return std::optional(LanguageCode::en); });
        setAppRouter(&router);
        PlanServices s;
        s.session = [this] { return session; };
        s.lockedServers = [this] { return locked; };
        s.catalog = [this] { return catalog; };
        s.quota = [this] { return quota; };
        s.topUpAvailable = [this] { return topUpAvailable; };
        s.topUpBusy = [this] { return busy; };
        s.watchSession = sessionChanges.watch();
        s.watchLocked = lockedChanges.watch();
        s.watchCatalog = catalogChanges.watch();
        s.watchQuota = quotaChanges.watch();
        s.watchTopUpBusy = busyChanges.watch();
        s.watchStoreItems = storeChanges.watch();
        // Records the address and reports success, so no browser is opened.
        s.openExternal = [this](const QString& address) {
            opened << address;
            return true;
        };
        // Counts the request without showing a screen; the test reads the counter.
        s.openPaywall = [this]() -> QCoro::Task<> {
            ++paywalls;
            co_return;
        };
        PlanServices::instance() = s;
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed. The installed functions hold this and
        // the router is set by address, so leaving either in place would leave pointers to a dead
        // fixture.
        PlanServices::instance() = saved_;
        setAppRouter(nullptr);
        setLanguageProvider({});
    }

    // An active plan measured from the real clock, because the models are given no time of their
    // own. The tests built on it compare kinds and actions rather than dates.
    static SessionData plan(const char* code, qint64 daysLeft, std::optional<bool> autoRenew = std::nullopt) {
        SessionData s;
        s.subscription.status = QStringLiteral("active");
        s.subscription.planCode = QString::fromLatin1(code);
        s.subscription.expiresAt = QDateTime::currentDateTimeUtc().addDays(daysLeft);
        s.subscription.autoRenew = autoRenew;
        return s;
    }

    std::optional<SessionData> session;
    QList<LockedServer> locked;
    PlanCatalogState catalog;
    TrafficQuotaState quota;
    bool topUpAvailable = false;
    bool busy = false;
    // A notifier per service, so a test can fire one change and see that the model listens to that
    // very source.
    Notifier sessionChanges, lockedChanges, catalogChanges, quotaChanges, busyChanges, storeChanges;
    QStringList opened;
    int paywalls = 0;
    FakeRouter router;

private:
    PlanServices saved_;
};

// A card without a text reads as an empty string here.
QString cardText(const PlanScreenModel& m) { return m.card().value(QStringLiteral("text")).toString(); }

}  // namespace

TEST_F(PlanScreensBehaviour, TheTabRebuildsOnASessionOrLockedListChange) {
    PlanScreenModel model;
    // With no session the model still has a kind and a card text, so the tab can be drawn before
    // anything has loaded.
    EXPECT_EQ(model.kind(), QStringLiteral("none"));
    EXPECT_EQ(cardText(model), QStringLiteral("Plan details haven't loaded yet"));
    EXPECT_FALSE(model.metered());

    SessionData free = plan("free", 30);
    // One open country in the session and an empty locked list, which gives the bare "1 country".
    free.servers = {SessionServer{}};
    free.servers[0].countryCode = QStringLiteral("DE");
    free.showMeteredTab = false;
    session = free;
    sessionChanges.notify();
    EXPECT_EQ(model.kind(), QStringLiteral("free"));
    EXPECT_EQ(cardText(model), QStringLiteral("1 country"));

    LockedServer us;
    us.cc = QStringLiteral("US");
    us.plan = QStringLiteral("pro");
    // The locked list changes alone while the session stays as it was, so the new line shows that
    // the model watches this list too.
    locked = {us};
    lockedChanges.notify();
    EXPECT_EQ(cardText(model), QStringLiteral("1 country · 1 more in PRO"));

    free.showMeteredTab = true;
    // The session field holds a copy, so the edited local has to be assigned again before the
    // notification.
    session = free;
    sessionChanges.notify();
    EXPECT_TRUE(model.metered());
}

// The referral card gives way when the plan card already has a primary button. Managing a renewing
// plan is a secondary action, so there the referral card takes the emphasis.
TEST_F(PlanScreensBehaviour, TheReferralCardIsEmphasisedOnlyWithoutAPrimaryAction) {
    ReferralInfo referral;
    referral.code = QStringLiteral("ANNA7");
    const struct {
        const char* name;
        SessionData session;
        bool emphasised;
    } cases[] = {
        {"paid, manage only", plan("pro", 30, true), true},
        {"free, open all countries", plan("free", 30), false},
        {"trial, keep everything", plan("trial", 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionData s = c.session;
        s.referral = referral;
        session = s;
        // Built after the session is set, so each row checks the state read at construction, with
        // no notification involved.
        PlanScreenModel model;
        EXPECT_TRUE(model.referralShown());
        EXPECT_EQ(model.referralEmphasised(), c.emphasised);
    }
    SessionData blank = plan("pro", 30, true);
    blank.referral = ReferralInfo{};
    session = blank;
    EXPECT_FALSE(PlanScreenModel().referralShown()) << "no code, no card";
}

TEST_F(PlanScreensBehaviour, TheCardsActionsLeadToThePaywallOrTheAccountPage) {
    session = plan("free", 30);
    PlanScreenModel model;
    model.runAction();
    // Opening the paywall is a coroutine, so the event loop gets a few turns before the counter is
    // read.
    test::settle(2);
    EXPECT_EQ(paywalls, 1);
    session = plan("pro", 30, true);
    // The same model now has a renewing paid plan, and its action changes from the paywall to the
    // account page.
    sessionChanges.notify();
    model.runAction();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/lk/"))) << opened[0].toStdString();
    model.openDevices();
    // The list holds this one entry, which also shows that neither card action went through the
    // router.
    EXPECT_EQ(router.calls, QStringList{QStringLiteral("push /devices")});
}

TEST_F(PlanScreensBehaviour, PaywallContinuesToTheChosenPlanOrTheAccountPageAndLeaves) {
    // The month carries a payment address and the year does not, so the two continue by different
    // ways.
    catalog.offers = {PlanOffer{QStringLiteral("month"), QStringLiteral("299"), {}, {}, QStringLiteral("https://pay.example/month")},
                      PlanOffer{QStringLiteral("year"), QStringLiteral("2990"), {}, {}, std::nullopt}};
    PaywallModel paywall;
    // The year is preselected although it stands second.
    EXPECT_EQ(paywall.currentCode(), QStringLiteral("year"));
    paywall.continueToPayment();  // the year has no valid address
    paywall.choose(QStringLiteral("month"));
    paywall.continueToPayment();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/lk/"))) << opened[0].toStdString();
    EXPECT_EQ(opened[1], QStringLiteral("https://pay.example/month"));

    catalog.offers.clear();
    catalogChanges.notify();
    EXPECT_TRUE(paywall.options().isEmpty());
    paywall.continueToPayment();
    // The entry before this was the month's address, so this ending proves that a new page was
    // opened. With an empty catalogue, paying still leads to the account page.
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("/lk/")));

    paywall.openPrivacy();
    paywall.close();
    EXPECT_EQ(router.calls, (QStringList{QStringLiteral("push /privacy"), QStringLiteral("pop")}));
}

TEST_F(PlanScreensBehaviour, ACatalogueChangeReplacesTheCardsAtOnceAndKeepsTheChoice) {
    catalog.offers = {PlanOffer{QStringLiteral("month"), QStringLiteral("299"), {}, {}, {}},
                      PlanOffer{QStringLiteral("year"), QStringLiteral("2990"), QStringLiteral("249"), {}, {}}};
    PaywallModel paywall;
    // Attached after construction, so the count at the end covers the test's own steps alone.
    QSignalSpy changed(&paywall, &PaywallModel::changed);
    paywall.choose(QStringLiteral("month"));
    // The list grows by one while month stays in it, so the choice must survive.
    catalog.offers << PlanOffer{QStringLiteral("family"), QStringLiteral("499"), {}, QStringLiteral("Family"), {}};
    catalogChanges.notify();
    ASSERT_EQ(paywall.options().size(), 3);
    EXPECT_EQ(paywall.options()[2].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Family"));
    EXPECT_EQ(paywall.currentCode(), QStringLiteral("month"));
    catalog.offers.removeFirst();
    catalogChanges.notify();
    EXPECT_EQ(paywall.currentCode(), QStringLiteral("year")) << "the vanished month falls back";
    storeChanges.notify();
    // One signal for the choice, two for the catalogue changes and one for the store items,
    // although the last changes none of the options.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PlanScreensBehaviour, TopUpTileSelectsAndPayHandsOverTheSelectedPackage) {
    TopUpSheetModel sheet;
    QSignalSpy closing(&sheet, &TopUpSheetModel::closeRequested);
    QList<TopUpPackage> bought;
    // Holds the purchase open until the test sets it, which makes the time in between observable.
    auto answer = std::make_shared<AsyncEvent>();
    bool started = false;
    TopUpSheetRequest request;
    request.offer.packages = {{QStringLiteral("p5"), 5, QStringLiteral("149 ₽")},
                              {QStringLiteral("p10"), 10, QStringLiteral("279 ₽")},
                              {QStringLiteral("p25"), 25, QString()}};
    request.offer.defaultId = QStringLiteral("p10");
    request.buy = [&](TopUpPackage package) -> QCoro::Task<bool> {
        bought << package;
        // Set before the notification, because the sheet reads the flag through the service when
        // it is told of a change.
        busy = true;
        busyChanges.notify();
        // A copy of its own keeps the event alive through the wait, even though the test puts a
        // new one into answer for the second round.
        auto event = answer;
        co_await event->wait();
        busy = false;
        busyChanges.notify();
        // Read after the wait, so the outcome is whatever the test has set by then.
        co_return started;
    };
    sheet.setRequest(request);
    EXPECT_EQ(sheet.selectedId(), QStringLiteral("p10"));
    EXPECT_EQ(sheet.payLabel(), QStringLiteral("Pay with a Russian card · 279 ₽"));
    sheet.select(QStringLiteral("p25"));
    // p25 has no price, so the label ends after the words.
    EXPECT_EQ(sheet.payLabel(), QStringLiteral("Pay with a Russian card"));
    sheet.select(QStringLiteral("p5"));

    // A start that fails keeps the sheet open.
    sheet.pay();
    // Busy as soon as pay returns: the coroutine has already run up to its wait and told the
    // sheet.
    EXPECT_TRUE(sheet.busy());
    sheet.pay();  // a second tap while starting hands nothing over
    answer->set();
    test::settle(3);
    // One entry proves that the second tap did not reach buy.
    ASSERT_EQ(bought.size(), 1);
    EXPECT_EQ(bought[0].id, QStringLiteral("p5"));
    EXPECT_FALSE(sheet.busy());
    // buy returned false, so the sheet does not ask to be closed; the successful round below does,
    // once.
    EXPECT_EQ(closing.count(), 0);

    answer = std::make_shared<AsyncEvent>();
    started = true;
    sheet.pay();
    answer->set();
    test::settle(3);
    EXPECT_EQ(bought.size(), 2);
    EXPECT_EQ(closing.count(), 1);

    // An offer that lost the chosen package falls back to its default.
    request.offer.packages.removeFirst();
    TopUpSheetRequest next = request;
    sheet.setRequest(next);
    // p5 was selected and is now gone. p10 is both the default and the first of what is left.
    EXPECT_EQ(sheet.selectedId(), QStringLiteral("p10"));
}

TEST_F(PlanScreensBehaviour, TheLimitSheetEnablesOnlyWithAControllerAndFollowsTheQuota) {
    LimitInfoSheetModel sheet;
    MeteredInfoActions actions;
    actions.close = [] {};
    sheet.setActions(actions);
    // The button is offered but can't be pressed: having no switchOn disables it without hiding
    // it.
    EXPECT_TRUE(sheet.offerEnable());
    EXPECT_FALSE(sheet.canEnable());
    // Must return quietly, as there is no function to call.
    sheet.enable();  // nothing to switch on with

    int switched = 0;
    actions.switchOn = [&switched] { ++switched; };
    sheet.setActions(actions);
    EXPECT_TRUE(sheet.canEnable());
    sheet.enable();
    EXPECT_EQ(switched, 1);

    QSignalSpy changed(&sheet, &LimitInfoSheetModel::changed);
    // The LL suffix makes the shift 64 bits wide; 10 << 30 is over ten billion and would not fit
    // an int.
    quota.tariffLimitBytes = 10LL << 30;
    quotaChanges.notify();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(sheet.quotaLine().startsWith(QStringLiteral("Your plan includes 10 GB"))) << sheet.quotaLine().toStdString();
    EXPECT_FALSE(sheet.quotaLine().contains(QStringLiteral("top up")));
    topUpAvailable = true;
    // No notification was sent in between, so the sheet asks for the top-up state anew whenever
    // the line is read.
    EXPECT_TRUE(sheet.quotaLine().contains(QStringLiteral("top up")));
}

// The signal follows the change of the list, not a change of the text: two notifications give two
// signals while the caption reads the same.
TEST_F(PlanScreensBehaviour, TheCaptionIsToldAgainOnEveryChangeOfTheStoreList) {
    PurchaseListCaption caption;
    QSignalSpy changed(&caption, &PurchaseListCaption::changed);
    EXPECT_EQ(caption.caption(), QStringLiteral("All countries come with a paid plan"));
    storeChanges.notify();
    storeChanges.notify();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(caption.caption(), QStringLiteral("All countries come with a paid plan"));
}
