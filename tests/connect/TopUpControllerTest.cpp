// Traffic top-ups over TLS against the fake backend, on the fake clock: the order, the payment page
// in a scripted browser, the status polls after each return to the app, the session refresh after
// payment and the mobile network mode's request, and the sign-outs that cut an order short.
#include "backend/AccountFixture.h"
#include "connect/TopUpController.h"
#include "i18n/UiStrings.h"

using namespace vornak;
using fake::FakeRequest;
using fake::FakeResponse;

namespace {

const TopUpPackage kPackage{QStringLiteral("gb5"), 5, QStringLiteral("300 ₽")};

}  // namespace

class TopUpControllerTest : public test::AccountFixture {
protected:
    TopUpControllerTest() {
        backend.routeAsync("POST", QStringLiteral("/api/v1/metered/topup"),
                           [this](const FakeRequest& r, std::function<void(FakeResponse)> reply) {
                               if (holdOrder) return heldReplies.push_back([reply, this] { reply(orderAnswer); });
                               reply(account.authorised(r) ? orderAnswer : FakeResponse::json(401, Json::object()));
                           });
        backend.routeAsync("GET", QStringLiteral("/api/v1/metered/topup/:order"),
                           [this](const FakeRequest&, std::function<void(FakeResponse)> reply) {
                               FakeResponse answer = FakeResponse::json(200, Json{{"status", "pending"}});
                               if (!statuses.empty()) {
                                   answer = statuses.front();
                                   statuses.pop_front();
                               }
                               if (holdStatus) return heldReplies.push_back([reply, answer] { reply(answer); });
                               reply(answer);
                           });

        TopUpController::Parts p;
        p.post = [this](QString path, Json body) { return counted(api->postWithRetry(std::move(path), std::move(body))); };
        p.get = [this](QString path) { return counted(api->get(std::move(path))); };
        p.openExternal = [this](const QString& address) {
            opened << address;
            return browserOpens;
        };
        p.quotaExhausted = [this] { return exhausted; };
        p.toast = [this](const QString& text) { toasts << text; };
        p.inForeground = [this] { return inFront; };
        p.onForeground = [this](std::function<void()> listener) {
            resume = std::move(listener);
            return Subscription([this] { resume = nullptr; });
        };
        p.forcedSync = [this]() -> QCoro::Task<bool> {
            syncTimes << clock.monotonicMs();
            co_return syncResults.empty() ? true : takeFirst(syncResults);
        };
        p.log = [this](const QString& line) { logs << line; };
        controller = std::make_unique<TopUpController>(std::move(p));
        modeRequests = controller->meteredModeRequests().subscribe([this](const MeteredModeRequest&) { ++requests_; });
        EXPECT_TRUE(signIn());
    }
    ~TopUpControllerTest() override {
        holdOrder = holdStatus = false;
        for (auto& release : heldReplies) release();
        passUntil([this] { return inFlight == 0; }, 60'000);
    }

    static bool takeFirst(std::deque<bool>& q) {
        const bool v = q.front();
        q.pop_front();
        return v;
    }
    QCoro::Task<std::optional<Json>> counted(QCoro::Task<std::optional<Json>> call) {
        ++inFlight;
        std::optional<Json> body = co_await call;
        --inFlight;
        co_return body;
    }
    // App time runs only while no request is on its way (a busy machine must not pass for time);
    // otherwise it runs without waiting for real time, as nothing else here needs any.
    bool passUntil(const std::function<bool()>& done, qint64 maxMs) {
        const QDeadlineTimer real(120'000);
        for (qint64 t = 0; t < maxMs && !real.hasExpired();) {
            QCoreApplication::processEvents();
            if (done()) return true;
            if (inFlight > 0) {
                QThread::usleep(100);
                continue;
            }
            clock.advance(50);
            t += 50;
        }
        return done();
    }
    void pass(qint64 ms) { passUntil([] { return false; }, ms); }
    // A long stretch with nothing under way.
    void skip(qint64 ms) { clock.advance(ms); }
    bool order() {
        auto starting = controller->start(kPackage, true);
        EXPECT_TRUE(passUntil([&] { return starting.isReady(); }, 60'000));
        return test::resultOf(starting);
    }
    void comeBack() {
        ASSERT_TRUE(resume);
        resume();
    }
    QList<qint64> pollTimes() const {
        QList<qint64> times;
        for (const auto& r : backend.requests())
            if (r.method == "GET" && r.path.startsWith(QLatin1String("/api/v1/metered/topup/"))) times << r.receivedAtMs;
        return times;
    }
    QStringList linesAbout(const QString& topic) const { return logs.filter(topic); }

    // Real "now": the endpoint choice the fixture stored is fresh at that time.
    FakeClock clock{QDateTime::currentMSecsSinceEpoch() * 1000};
    FakeClock::Scope clockScope{clock};
    FakeResponse orderAnswer = FakeResponse::json(200, Json{{"order_id", " ord-1 "}, {"payment_url", "https://pay.test/o/1"}});
    std::deque<FakeResponse> statuses;
    bool holdOrder = false;
    bool holdStatus = false;
    std::vector<std::function<void()>> heldReplies;

    int inFlight = 0;
    QStringList opened;
    bool browserOpens = true;
    bool exhausted = false;
    bool inFront = true;
    QStringList toasts;
    std::function<void()> resume;
    std::deque<bool> syncResults;
    QList<qint64> syncTimes;
    QStringList logs;
    int requests_ = 0;
    std::unique_ptr<TopUpController> controller;
    Subscription modeRequests;
};

TEST_F(TopUpControllerTest, APaidOrderRefreshesTheSessionAndAsksForTheMobileMode) {
    const auto strings = currentStrings();
    ASSERT_TRUE(order());
    EXPECT_EQ(requestsTo(QStringLiteral("/metered/topup")).last().json(), std::optional<Json>(Json{{"package_id", "gb5"}}));
    EXPECT_EQ(opened, QStringList{"https://pay.test/o/1"});
    EXPECT_EQ(toasts, QStringList{strings->topUpBankPageNote()});
    EXPECT_EQ(controller->order()->orderId, QStringLiteral("ord-1"));
    EXPECT_FALSE(controller->busy().value());
    // Nothing is asked while the person is still on the payment page.
    pass(10'000);
    EXPECT_TRUE(pollTimes().isEmpty());

    statuses = {FakeResponse::json(200, Json{{"status", "pending"}}), FakeResponse::json(200, Json{{"status", "wait"}}),
                FakeResponse::json(200, Json{{"status", " paid "}})};
    syncResults = {false, true};
    comeBack();
    ASSERT_TRUE(passUntil([&] { return requests_ > 0; }, 60'000));
    const QList<qint64> polls = pollTimes();
    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[1] - polls[0], 3'000);
    EXPECT_EQ(polls[2] - polls[1], 3'000);
    EXPECT_EQ(requestsTo(QStringLiteral("/metered/topup/ord-1")).size(), 3);
    // A failed refresh is tried once more 2 s later; then the notice with the package's gigabytes.
    ASSERT_EQ(syncTimes.size(), 2);
    EXPECT_EQ(syncTimes[1] - syncTimes[0], 2'000);
    EXPECT_EQ(toasts.last(), strings->topUpAddedGigabytes(QStringLiteral("5")));
    EXPECT_EQ(requests_, 1);
    EXPECT_FALSE(controller->order());
    EXPECT_FALSE(controller->polling());
    EXPECT_EQ(linesAbout(QStringLiteral("докупка")),
              (QStringList{"докупка: заказ создан (пакет gb5, включить после оплаты) — жду возврата",
                           "докупка: оплачено +5 ГБ — перечитываю /session"}));
    EXPECT_EQ(linesAbout(QStringLiteral("режим")),
              QStringList{"режим для мобильной сети: включаю после оплаты докупки"});
}

TEST_F(TopUpControllerTest, TheModeIsAskedForOnlyWithANewQuotaInFrontWithinHalfAnHour) {
    struct Case {
        const char* what;
        bool exhausted;
        bool inFront;
        qint64 returnAfterMs;
        const char* line;
    };
    const Case cases[] = {
        {"the quota still spent", true, true, 0,
         "режим для мобильной сети: оплата прошла, /session квоту ещё не принёс — режим не включён"},
        {"the app in the background", false, false, 0, "режим для мобильной сети: оплата прошла, но приложение свёрнуто — не включаю"},
        {"paid 31 minutes after the order", false, true, 29 * 60'000,
         "режим для мобильной сети: оплата прошла, но с нажатия прошло больше 30 мин — не включаю"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs.clear();
        ASSERT_TRUE(order());
        exhausted = c.exhausted;
        inFront = c.inFront;
        skip(c.returnAfterMs);
        // Paid two minutes into the polls of the last case.
        if (c.returnAfterMs > 0)
            for (int i = 0; i < 40; ++i) statuses.push_back(FakeResponse::json(200, Json{{"status", "pending"}}));
        statuses.push_back(FakeResponse::json(200, Json{{"status", "paid"}, {"gb", "10"}}));
        comeBack();
        ASSERT_TRUE(passUntil([&] { return !controller->order(); }, 200'000));
        EXPECT_EQ(requests_, 0);
        EXPECT_EQ(linesAbout(QStringLiteral("режим")), QStringList{QString::fromUtf8(c.line)});
        EXPECT_EQ(toasts.last(), currentStrings()->topUpAddedGigabytes(QStringLiteral("10")));
        statuses.clear();
    }
}

TEST_F(TopUpControllerTest, AnUnusableOrderOrAPageThatDoesNotOpenEndsInTheFailureNotice) {
    const QString failed = currentStrings()->topUpPaymentFailed();
    struct Case {
        const char* what;
        FakeResponse answer;
        bool browser;
        const char* line;
    };
    const Case cases[] = {
        {"an http payment page", FakeResponse::json(200, Json{{"order_id", "o"}, {"payment_url", "http://pay.test/o"}}),
         true, "докупка: панель не создала заказ (пакет gb5)"},
        {"no order id", FakeResponse::json(200, Json{{"order_id", " "}, {"payment_url", "https://pay.test/o"}}), true,
         "докупка: панель не создала заказ (пакет gb5)"},
        {"a refusal", FakeResponse::json(402, Json{{"error", "payment_required"}}), true,
         "докупка: панель не создала заказ (пакет gb5)"},
        {"the browser does not open", orderAnswer, false, "докупка: страница оплаты не открылась"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        orderAnswer = c.answer;
        browserOpens = c.browser;
        toasts.clear();
        logs.clear();
        EXPECT_FALSE(order());
        EXPECT_EQ(toasts.last(), failed);
        EXPECT_EQ(logs, QStringList{QString::fromUtf8(c.line)});
        EXPECT_FALSE(controller->order());
        EXPECT_FALSE(controller->busy().value());
    }
    EXPECT_EQ(opened, QStringList{"https://pay.test/o/1"});  // only the usable one was handed over
    EXPECT_FALSE(resume);
}

TEST_F(TopUpControllerTest, ReturnsMoveTheDeadlineOfOneTimerAndALateReturnForgetsTheOrder) {
    ASSERT_TRUE(order());
    comeBack();
    pass(60'000);
    comeBack();  // 60 s later: the same timer, 120 s from now
    EXPECT_EQ(controller->pollDeadlineMs(), clock.epochMs() + 120'000);
    ASSERT_TRUE(passUntil([&] { return !controller->polling(); }, 400'000));
    // Every 3 s from the first return up to the moved deadline, one request each.
    EXPECT_EQ(pollTimes().size(), 61);
    const QString pending = currentStrings()->topUpPaymentPending();
    EXPECT_EQ(toasts.count(pending), 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("докупка: банк не подтвердил оплату за 2 мин — жду /session")));
    EXPECT_TRUE(controller->order());

    // The next return polls again, and the slow notice is not repeated.
    comeBack();
    ASSERT_TRUE(passUntil([&] { return !controller->polling(); }, 400'000));
    EXPECT_EQ(pollTimes().size(), 61 + 41);
    EXPECT_EQ(toasts.count(pending), 1);

    // 31 minutes after the order: forgotten without a request.
    skip(31 * 60'000);
    comeBack();
    pass(10'000);
    EXPECT_FALSE(controller->order());
    EXPECT_EQ(pollTimes().size(), 61 + 41);
}

TEST_F(TopUpControllerTest, ASignOutCutsTheOrderShort) {
    ObservableValue<qint64> signOuts{0};
    controller->followSignOuts(signOuts);

    // During the order: the page opened, but the order is not this account's any more.
    holdOrder = true;
    auto starting = controller->start(kPackage, false);
    ASSERT_TRUE(passUntil([&] { return !heldReplies.empty(); }, 60'000));
    signOuts.set(1);
    EXPECT_FALSE(controller->busy().value());
    holdOrder = false;
    heldReplies.back()();
    heldReplies.clear();
    ASSERT_TRUE(passUntil([&] { return starting.isReady(); }, 60'000));
    EXPECT_FALSE(test::resultOf(starting));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(controller->order());

    // During a status request: its answer is dropped.
    ASSERT_TRUE(order());
    holdStatus = true;
    statuses = {FakeResponse::json(200, Json{{"status", "paid"}})};
    comeBack();
    ASSERT_TRUE(passUntil([&] { return !heldReplies.empty(); }, 60'000));
    signOuts.set(2);
    holdStatus = false;
    heldReplies.back()();
    heldReplies.clear();
    pass(10'000);
    EXPECT_TRUE(syncTimes.isEmpty());
    EXPECT_FALSE(toasts.contains(currentStrings()->topUpAddedGigabytes(QStringLiteral("5"))));
    EXPECT_FALSE(controller->polling());
    EXPECT_EQ(pollTimes().size(), 1);
}
