#include "health/repair/SearchRig.h"
#include "i18n/UiStrings.h"

#include <QRegularExpression>

namespace vornak::test {
namespace {

// The Limit offer and "Что это?" sheets answer as the test says.
class OfferUi : public FakeUi {
public:
    LimitOfferAnswer answer = LimitOfferAnswer::notNow;
    std::optional<bool> infoShown;
    std::function<void()> onInfo;
    int offers = 0;

    QCoro::Task<LimitOfferAnswer> askLimitOffer() override {
        ++offers;
        opened << QStringLiteral("limit offer");
        co_return answer;
    }
    QCoro::Task<std::optional<bool>> showMeteredInfoSheet(bool fromOffer) override {
        opened << QStringLiteral("info sheet %1").arg(fromOffer);
        if (onInfo) onInfo();
        co_return infoShown;
    }
    void openNetCheck() override { opened << QStringLiteral("/net-check"); }
    void openTopUpSheet(bool enableAfterPurchase) override {
        opened << QStringLiteral("top-up %1").arg(enableAfterPurchase);
    }
};

class SearchOutcomeTest : public SearchTestBase {
protected:
    OfferUi offerUi;
    bool offered = true;
    bool freePlan = false;
    QStringList meteredCalls;
    // What entering the mobile network mode connects to (none: no limit entry).
    std::optional<qint64> meteredRow = 20;
    QList<CoreConfigRow> rows;
    qint64 searchStart = 0;

    void SetUp() override {
        SearchTestBase::SetUp();
        rig.uiPort = &offerUi;
        rig.repairParts.meteredOffered = [this] { return offered; };
        rig.repairParts.freePlan = [this] { return freePlan; };
        rig.repairParts.enterMetered = [this](MeteredEnableSource source) -> QCoro::Task<std::optional<CoreConfigRow>> {
            meteredCalls << QStringLiteral("enter ") + memberName(source);
            if (!meteredRow) co_return std::nullopt;
            const CoreConfigRow row = rig.entries.rows.value(*meteredRow);
            rig.home->publish({.selectedEntryId = row.id, .meteredMode = true});
            auto starting = vpn.startEntry(row.id, true, QStringLiteral("metered"));
            co_await starting;
            co_return row;
        };
        rig.repairParts.leaveMetered = [this](MeteredDisableSource source) -> QCoro::Task<> {
            meteredCalls << QStringLiteral("leave ") + memberName(source);
            co_return;
        };
        repair = &rig.build();
        rows << add(1, QStringLiteral("NL"), 10000) << add(2, QStringLiteral("DE"), 10000)
             << add(20, QStringLiteral("RU"), 200, false, true);
        rig.home->publish({.autoPick = true});
        connectTo(1);
        searchStart = time.clock.epochMs();
        time.clock.advance(1000);
    }
    void end() {
        HomeRepair* r = repair;
        const QList<CoreConfigRow> given = rows;
        const qint64 start = searchStart;
        auto task = repair->runRepair([r, given, start]() { return r->searchOutcome(given, {}, start); });
        ASSERT_TRUE(driveOnFakeClock(task, time.clock));
    }
};

TEST_F(SearchOutcomeTest, AutoMovesToTheMobileModeWhenNoOrdinaryEntryConfirms) {
    rig.home->setRepairSheetOpen(true);  // notices muted
    end();
    EXPECT_EQ(meteredCalls, QStringList{QStringLiteral("enter autoHeal")});
    EXPECT_EQ(offerUi.offers, 0);
    EXPECT_EQ(result(), FixResult::switched);
    EXPECT_EQ(repair->progress()->detail, QStringLiteral("RU"));
    EXPECT_EQ(switches, (QList<std::pair<qint64, qint64>>{{1, 20}}));
    EXPECT_EQ(offerUi.toasts, QStringList{currentStrings()->mobileModeTurnedOnNotice()});
    EXPECT_EQ(rig.linesWith(QStringLiteral("подтверждение «н/а» 2 лучших")).size(), 1);
}

TEST_F(SearchOutcomeTest, AnAnsweringOrdinaryEntryOrAFreshLinkChangeBringsTheOffer) {
    struct Case {
        const char* name;
        bool ordinaryAnswers;
        bool linkChanged;
        const char* line;
    };
    const Case cases[] = {
        {"confirmed", true, false, "обычный вход ответил на подтверждении"},
        {"link changed", false, true, "тип сети сменился только что"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.lines.clear();
        offerUi.offers = 0;
        repair->unlockClock().clear();
        pingDelay = c.ordinaryAnswers ? QMap<qint64, qint64>{{2, 90}} : QMap<qint64, qint64>{};
        measuredNow = c.ordinaryAnswers ? QSet<qint64>{2} : QSet<qint64>{};
        if (c.linkChanged) {
            // Wi-Fi to the carrier a minute ago.
            rig.home->publish({.networkKind = NetworkKind::wifi});
            rig.home->publish({.networkKind = NetworkKind::cellular});
            time.clock.advance(60'000);
        }
        end();
        EXPECT_TRUE(meteredCalls.isEmpty());
        EXPECT_EQ(offerUi.offers, 1);
        EXPECT_EQ(rig.linesWith(QString::fromUtf8(c.line)).size(), 1);
        EXPECT_EQ(result(), FixResult::offerLimit);
    }
}

TEST_F(SearchOutcomeTest, EachOfferAnswerHasItsLineAndItsWay) {
    struct Case {
        LimitOfferAnswer answer;
        bool infoSeen;
        std::optional<bool> infoShown;
        QString line;
        QStringList opened;
        QStringList metered;
        bool snoozed;
    };
    const Case cases[] = {
        {LimitOfferAnswer::notNow, false, {}, QStringLiteral("поиск: «Лимит» — «Не сейчас»"), {}, {}, true},
        {LimitOfferAnswer::checkNet,
         false,
         {},
         QStringLiteral("поиск: «Лимит» — «Проверить сеть»"),
         {QStringLiteral("/net-check")},
         {},
         true},
        {LimitOfferAnswer::topUp,
         false,
         {},
         QStringLiteral("поиск: «Лимит» — квота пуста, «Докупить и включить» — открываю докупку"),
         {QStringLiteral("top-up 1")},
         {},
         true},
        {LimitOfferAnswer::enable, true, {}, QString(), {}, {QStringLiteral("enter fixOffer")}, false},
        {LimitOfferAnswer::enable,
         false,
         true,
         QString(),
         {QStringLiteral("info sheet 1")},
         {QStringLiteral("enter fixOffer")},
         false},
        {LimitOfferAnswer::enable,
         false,
         std::nullopt,
         QStringLiteral("поиск: «Лимит» — «Не сейчас» в «Что это?»"),
         {QStringLiteral("info sheet 1")},
         {},
         true},
    };
    rig.home->publish({.autoPick = false});
    for (const Case& c : cases) {
        SCOPED_TRACE(memberName(c.answer).toStdString());
        rig.lines.clear();
        offerUi.opened.clear();
        offerUi.toasts.clear();
        meteredCalls.clear();
        repair->unlockClock().clear();
        connectTo(1);
        rig.home->publish({.meteredMode = false});
        (void)rig.prefs.write(prefkeys::vnMeteredInfoSeen, c.infoSeen);
        offerUi.answer = c.answer;
        offerUi.infoShown = c.infoShown;
        end();
        EXPECT_EQ(offerUi.opened.filter(QRegularExpression(QStringLiteral("^(?!limit offer)"))), c.opened);
        EXPECT_EQ(meteredCalls, c.metered);
        if (!c.line.isEmpty()) EXPECT_EQ(rig.linesWith(QStringLiteral("«Лимит»")), QStringList{c.line});
        EXPECT_EQ(repair->unlockClock().recentlyUnlocked(), c.snoozed);
        EXPECT_EQ(offerUi.toasts.contains(currentStrings()->mobileModeTurnedOnNotice()), !c.metered.isEmpty());
    }
}

TEST_F(SearchOutcomeTest, AfterNotNowTheNextFailureIsPlainAndQuiet) {
    rig.home->publish({.autoPick = false});
    repair->requestRepair();
    end();
    EXPECT_EQ(offerUi.offers, 1);
    time.clock.advance(5 * 60'000);
    offerUi.toasts.clear();
    repair->requestRepair();
    end();
    EXPECT_EQ(offerUi.offers, 1);
    EXPECT_EQ(result(), FixResult::allDead);
    EXPECT_TRUE(offerUi.toasts.isEmpty());
    // Free plan with locked countries: the upsell instead.
    freePlan = true;
    LockedServer server;
    server.tag = QStringLiteral("pro-1");
    locked.markRecentlyUnlocked({server});
    end();
    EXPECT_EQ(result(), FixResult::freeUpsell);
}

TEST_F(SearchOutcomeTest, TheMobileModeThatDoesNotComeUpIsUndone) {
    vpn.refuses = {20};
    end();
    EXPECT_EQ(meteredCalls, (QStringList{QStringLiteral("enter autoHeal"), QStringLiteral("leave auto")}));
    EXPECT_EQ(rig.linesWith(QStringLiteral("не поднялся — снимаю")).size(), 1);
    EXPECT_EQ(result(), FixResult::allDead);
}

TEST_F(SearchOutcomeTest, AFallbackThatDidNotComeUpIsUndoneOnlyWhenNothingElseGoesOn) {
    struct Case {
        const char* name;
        VpnActionState after;
        qint64 running;
        bool commandInProgress;
        QStringList metered;
        std::optional<FixResult> result;
    };
    const Case cases[] = {
        {"refused",
         VpnActionState::failed,
         0,
         false,
         {QStringLiteral("enter autoHeal"), QStringLiteral("leave auto")},
         FixResult::allDead},
        // A tunnel is up, only not on a limit entry: leave it be and say how the search ended.
        {"an ordinary entry runs",
         VpnActionState::connected,
         2,
         false,
         {QStringLiteral("enter autoHeal")},
         FixResult::allDead},
        // Another command is under way: its outcome is unclear, so no result at all.
        {"a command in progress", VpnActionState::idle, 0, true, {QStringLiteral("enter autoHeal")}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meteredCalls.clear();
        rig.repairParts.enterMetered = [this,
                                        c](MeteredEnableSource source) -> QCoro::Task<std::optional<CoreConfigRow>> {
            meteredCalls << QStringLiteral("enter ") + memberName(source);
            rig.store.setRunningConfigId(c.running);
            rig.store.setVpnActionState(c.after);
            if (c.commandInProgress) rig.home->publish({.startPending = true});
            co_return rig.entries.rows.value(20);
        };
        repair = &rig.build();
        rig.home->publish({.autoPick = true});
        connectTo(1);
        end();
        EXPECT_EQ(meteredCalls, c.metered);
        EXPECT_EQ(result(), c.result);
        EXPECT_EQ(rig.linesWith(QStringLiteral("не поднялся — снимаю")).size(), c.metered.size() == 2 ? 1 : 0);
        rig.lines.clear();
    }
}

TEST_F(SearchOutcomeTest, ASpentQuotaSkipsTheConfirmationAndOffersTheTopUp) {
    rig.quotaOut = true;
    offerUi.answer = LimitOfferAnswer::topUp;
    end();
    EXPECT_TRUE(pinged.isEmpty());
    EXPECT_TRUE(meteredCalls.isEmpty());
    EXPECT_EQ(offerUi.offers, 1);
    EXPECT_EQ(offerUi.opened.filter(QStringLiteral("top-up")), QStringList{QStringLiteral("top-up 1")});
    EXPECT_EQ(result(), FixResult::offerLimit);
}

TEST_F(SearchOutcomeTest, AStopByThePersonDuringTheSearchEndsQuietly) {
    connectTo(1);
    runTask(rig.home->stopByKnob());
    end();
    EXPECT_EQ(offerUi.offers, 0);
    EXPECT_TRUE(meteredCalls.isEmpty());
    EXPECT_EQ(rig.linesWith(QStringLiteral("VPN выключили, пока шёл поиск")).size(), 1);
}

}  // namespace
}  // namespace vornak::test
