// The mobile network quota's figures, tone and texts as every display shows them: the quota
// cases of a 20 GB plan, the exhausted state below the limit, no quota at all, the period end with
// and without purchased gigabytes, the joins that break only after the dot, the compact widths,
// and the plan tab's slot and the top-up sheet's parts.
#include "i18n/UiStrings.h"
#include "ui/screens/home/MeteredQuotaRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

constexpr qint64 kGiB = qint64(1) << 30;

const UiStrings& en() {
    static const UiStrings s(VnLang::en);
    return s;
}
const UiStrings& ru() {
    static const UiStrings s(VnLang::ru);
    return s;
}

TrafficQuotaState quota(qint64 limitGb, double usedGb, double topupGb = 0, std::optional<QDateTime> end = {}) {
    TrafficQuotaState q;
    q.active = true;
    q.tariffLimitBytes = limitGb * kGiB;
    q.limitBytes = q.tariffLimitBytes;
    q.tariffUsedBytes = static_cast<qint64>(usedGb * kGiB);
    q.topupLeftBytes = static_cast<qint64>(topupGb * kGiB);
    q.periodEnd = end;
    return q;
}

// The expected join, spelled out: no-break spaces inside, then " ·" with a no-break space before it.
QString dotted(QString a, QString b) {
    a.replace(u' ', QChar(0x00A0));
    b.replace(u' ', QChar(0x00A0));
    return a + QChar(0x00A0) + QChar(0x00B7) + QLatin1Char(' ') + b;
}

const QDateTime kEnd = QDateTime(QDate(2027, 1, 31), QTime(12, 0), Qt::UTC);

}  // namespace

TEST(MeteredQuotaFigures, ShareToneAndTitleOfATwentyGigabytePlan) {
    struct Case {
        const char* name;
        double used;
        double topup;
        double share;
        MeteredTone tone;
        const char* title;
        const char* summary;
    };
    const Case cases[] = {
        {"5 used", 5, 0, 0.25, MeteredTone::success, "5 of 20 GB used", "Limit · 5 of 20 GB used"},
        {"15 used", 15, 0, 0.75, MeteredTone::amber, "15 of 20 GB used", "Limit · 15 of 20 GB used"},
        {"19 used, nothing bought", 19, 0, 0.95, MeteredTone::danger, "19 of 20 GB used", "Limit · 19 of 20 GB used"},
        {"19 used, 2 bought", 19, 2, 0.95, MeteredTone::amber, "19 of 20 GB used", "Limit · 19 of 20 GB used"},
        // 1 GB over the plan comes off the 3 bought: 2 left, the bar full but not exhausted.
        {"21 used, 3 bought", 21, 3, 1.0, MeteredTone::amber, "20 of 20 GB used", "Limit · 2 GB more purchased"},
        {"20 used, nothing bought", 20, 0, 1.0, MeteredTone::danger, "20 of 20 GB used", "The limit has run out · top up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuotaFigures f = quotaFigures(quota(20, c.used, c.topup));
        EXPECT_DOUBLE_EQ(f.share, c.share);
        EXPECT_EQ(meteredToneOf(f), c.tone);
        EXPECT_EQ(meteredUsageCard(f, en()).title, QString::fromUtf8(c.title));
        EXPECT_EQ(quotaSummaryText(f, en()), QString::fromUtf8(c.summary));
    }
    const QuotaFigures over = quotaFigures(quota(20, 21, 3));
    EXPECT_EQ(over.topupLeft, 2 * kGiB);
    EXPECT_FALSE(over.exhausted);
    EXPECT_DOUBLE_EQ(meteredUsageCard(over, en()).barValue, 1.0);
    EXPECT_EQ(quotaSummaryLabel(over, en()), QStringLiteral("limit, 2 GB more purchased"));
    EXPECT_EQ(quotaSummaryLabel(over, ru()), QStringLiteral("лимит, ещё 2 ГБ докуплено"));
    EXPECT_EQ(meteredUsageCard(quotaFigures(quota(20, 5)), en()).barValueText, QStringLiteral("25%"));
}

TEST(MeteredQuotaFigures, TheBackendsExceededStateBeatsTheFigures) {
    TrafficQuotaState q = quota(20, 5);
    q.state = QStringLiteral("exceeded");
    const QuotaFigures f = quotaFigures(q);
    EXPECT_TRUE(f.exhausted);
    EXPECT_EQ(meteredToneOf(f), MeteredTone::danger);
    // The short card and the usage card show a full bar; the plan tab's card keeps the share.
    EXPECT_DOUBLE_EQ(meteredQuotaCard(f, en()).barValue, 1.0);
    EXPECT_DOUBLE_EQ(meteredUsageCard(f, en()).barValue, 1.0);
    EXPECT_DOUBLE_EQ(meteredQuotaBlock(f, en()).barValue, 0.25);
    EXPECT_EQ(meteredQuotaBlock(f, en()).tone, MeteredTone::danger);
    EXPECT_EQ(quotaSummaryText(f, en()), QStringLiteral("The limit has run out · top up"));
    EXPECT_EQ(topUpStatus(f, en()).first, QStringLiteral("Now: 5 of 20 GB — used up"));
}

TEST(MeteredQuotaFigures, NoQuotaRecordAndNoPlanLimit) {
    TrafficQuotaState none = quota(20, 5);
    none.active = false;
    const QuotaFigures f = quotaFigures(none);
    const MeteredUsageCardText card = meteredUsageCard(f, en());
    EXPECT_EQ(card.title, QStringLiteral("Mobile network mode"));
    EXPECT_EQ(card.detail, QStringLiteral("Shared across all devices"));
    EXPECT_FALSE(card.showBar);
    EXPECT_FALSE(meteredOutCard(f, true, en()).shown);
    EXPECT_EQ(quotaSummaryText(f, en()), QStringLiteral("Limit"));
    EXPECT_EQ(quotaSummaryText(f, ru()), QStringLiteral("Лимит"));

    // Kept as the backend gives it: an active quota without a limit reads "… of 0 GB".
    const QuotaFigures unlimited = quotaFigures(quota(0, 3));
    EXPECT_EQ(meteredUsageCard(unlimited, ru()).title, QStringLiteral("Потрачено 3 из 0 ГБ"));
    EXPECT_DOUBLE_EQ(unlimited.share, 0.0);
    EXPECT_EQ(meteredToneOf(unlimited), MeteredTone::success);
}

TEST(MeteredQuotaTexts, PeriodEndWithAndWithoutPurchasedGigabytes) {
    const QString d = en().monthDay(kEnd);
    struct Case {
        const char* name;
        TrafficQuotaState q;
        QString renewal;
        QString outDetail;
    };
    const QString usual = QStringLiteral("Regular countries work as usual");
    const Case cases[] = {
        {"no end, nothing bought", quota(20, 5), QStringLiteral("Shared across all devices"), usual},
        {"no end, 2 bought", quota(20, 5, 2),
         dotted(QStringLiteral("Shared across all devices"), QStringLiteral("2 GB more purchased")), usual},
        {"end, plan gigabytes left", quota(20, 5, 0, kEnd),
         dotted(QStringLiteral("In your plan until ") + d, QStringLiteral("for all devices")),
         dotted(QStringLiteral("New 20 GB on ") + d, QStringLiteral("regular countries work"))},
        {"end, plan used, 1 bought", quota(20, 20, 1, kEnd),
         dotted(QStringLiteral("New 20 GB on ") + d, QStringLiteral("1 GB more purchased")),
         dotted(QStringLiteral("New 20 GB on ") + d, QStringLiteral("regular countries work"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuotaFigures f = quotaFigures(c.q);
        EXPECT_EQ(quotaRenewalText(f, en()), c.renewal);
        EXPECT_EQ(quotaOutDetail(f, en()), c.outDetail);
    }
}

TEST(MeteredQuotaTexts, TheDotJoinBreaksOnlyAfterTheDot) {
    const QString joined = joinWithDot(QStringLiteral("a b"), QStringLiteral("c d e"));
    const QList<char16_t> expected = {u'a', 0x00A0, u'b', 0x00A0, 0x00B7, u' ', u'c', 0x00A0, u'd', 0x00A0, u'e'};
    ASSERT_EQ(joined.size(), expected.size());
    for (qsizetype i = 0; i < joined.size(); ++i) EXPECT_EQ(joined.at(i).unicode(), expected[i]) << i;

    // The top-up status line joins with an ordinary space on each side of the dot.
    const std::optional<QString> detail = topUpStatusDetail(quotaFigures(quota(20, 20, 1, kEnd)), en());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->contains(QStringLiteral(" \u00B7 ")));
    EXPECT_EQ(detail->count(u' '), 2);
}

TEST(MeteredQuotaTexts, TopUpStatusLine) {
    // At the limit with 1 GB bought: "now used", the new gigabytes with the date and what was bought.
    const TopUpStatusText atLimit = topUpStatus(quotaFigures(quota(20, 20, 1, kEnd)), en());
    EXPECT_EQ(atLimit.first, QStringLiteral("Now: 20 of 20 GB used"));
    ASSERT_TRUE(atLimit.detail);
    EXPECT_TRUE(atLimit.detail->startsWith(QStringLiteral("New\u00A020\u00A0GB\u00A0on\u00A0")));
    EXPECT_TRUE(atLimit.detail->endsWith(QStringLiteral(" \u00B7 1\u00A0GB\u00A0more\u00A0purchased")));
    // No period end and nothing bought: the first line alone.
    EXPECT_FALSE(topUpStatus(quotaFigures(quota(20, 5)), en()).detail);
    // No period end, something bought: the purchased part alone, spaces as they are.
    EXPECT_EQ(topUpStatus(quotaFigures(quota(20, 5, 3)), en()).detail, QStringLiteral("3 GB more purchased"));
    // A period end and nothing bought: the plan part alone.
    EXPECT_EQ(topUpStatus(quotaFigures(quota(20, 5, 0, kEnd)), ru()).detail,
              QStringLiteral("В тарифе до ") + ru().monthDay(kEnd));
}

TEST(MeteredQuotaTexts, RussianFiguresUseTheDecimalComma) {
    const QuotaFigures f = quotaFigures(quota(20, 1.5));
    EXPECT_EQ(meteredUsageCard(f, ru()).title, QStringLiteral("Потрачено 1,5 из 20 ГБ"));
    EXPECT_EQ(meteredUsageCard(f, en()).title, QStringLiteral("1.5 of 20 GB used"));
    EXPECT_EQ(meteredQuotaCard(f, ru()).value, QStringLiteral("1,5 из 20 ГБ"));
}

TEST(MeteredQuotaLayout, CompactWidthAtEachThresholdAndTextScale) {
    struct Case {
        qreal threshold;
        qreal scale;
        qreal width;
        bool compact;
    };
    const Case cases[] = {
        {280, 1, 279.5, true}, {280, 1, 280, false}, {280, 2, 559, true}, {280, 2, 560, false},
        {190, 1, 189, true},   {190, 1, 190, false}, {190, 2, 379, true}, {190, 2, 380, false},
        {230, 1, 229, true},   {230, 1, 230, false}, {230, 2, 459, true}, {230, 2, 460, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCompactWidth(c.width, c.threshold, c.scale), c.compact) << c.threshold << " " << c.scale << " " << c.width;
    // The larger of the two styles' growth counts; a missing size counts as 14.
    EXPECT_TRUE(isCompactWidth(300, 280, 16.0, 15.0));  // 15 / 13 > 16 / 16
    EXPECT_FALSE(isCompactWidth(302, 280, std::nullopt, std::nullopt));  // 14 / 13 × 280 ≈ 301.5
    EXPECT_TRUE(isCompactWidth(301, 280, std::nullopt, std::nullopt));
}

TEST(MeteredQuotaViews, SectionSlotAndPlate) {
    const QuotaFigures active = quotaFigures(quota(20, 5));
    TrafficQuotaState spentState = quota(20, 20);
    const QuotaFigures spent = quotaFigures(spentState);

    // The hidden tab hides the section, even with limit entries stored.
    EXPECT_FALSE(meteredSection(active, {false, true, false}, en()).shown);
    EXPECT_FALSE(meteredSection(active, {true, false, false}, en()).shown);
    // A used-up quota shows it without limit entries, and the row tops up.
    const MeteredSectionView out = meteredSection(spent, {true, false, true}, en());
    EXPECT_TRUE(out.shown);
    EXPECT_FALSE(out.rowOn);
    EXPECT_EQ(out.action, MeteredRowAction::topUp);
    const MeteredSectionView on = meteredSection(active, {true, true, true}, en());
    EXPECT_EQ(on.action, MeteredRowAction::picked);
    EXPECT_EQ(on.label, QStringLiteral("Mobile network mode — limit, 5 of 20 GB used. Selected"));
    EXPECT_EQ(on.caption, QStringLiteral("FOR MOBILE DATA"));
    EXPECT_EQ(meteredSection(active, {true, true, false}, en()).action, MeteredRowAction::enterMode);

    // The plan slot: nothing while the tab is hidden, even with an active quota and an offer.
    const PlanMeteredSlotView hidden = planMeteredSlot(active, false, false, true);
    EXPECT_FALSE(hidden.block);
    EXPECT_FALSE(hidden.plate);
    EXPECT_TRUE(planMeteredSlot(active, true, false, false).block);
    EXPECT_TRUE(planMeteredSlot(active, true, true, true).plate);
    EXPECT_FALSE(planMeteredSlot(active, true, true, false).plate);

    // An offer without title or subtitle takes the catalogue's.
    const TopUpPlateText plate = topUpPlate(TopUpOffer{}, en());
    EXPECT_EQ(plate.title, QStringLiteral("Top up gigabytes"));
    EXPECT_EQ(plate.subtitle, QStringLiteral("For the mobile network · pay with a Russian bank card"));
    EXPECT_EQ(plate.label, QStringLiteral("Top up gigabytes. For the mobile network · pay with a Russian bank card"));
    TopUpOffer own;
    own.title = QStringLiteral("Extra GB");
    own.subtitle = QString();
    EXPECT_EQ(topUpPlate(own, en()).title, QStringLiteral("Extra GB"));
    EXPECT_EQ(topUpPlate(own, en()).subtitle, QStringLiteral("For the mobile network · pay with a Russian bank card"));

    // A package without a price is labelled by its title alone.
    EXPECT_EQ(topUpPackage({QStringLiteral("p5"), 5, QString()}, en()).label, QStringLiteral("5 GB"));
    EXPECT_EQ(topUpPackage({QStringLiteral("p10"), 10, QStringLiteral("199 ₽")}, ru()).label, QStringLiteral("10 ГБ, 199 ₽"));
}

TEST(MeteredQuotaViews, OutCardAndPlaceCard) {
    const MeteredOutCardText withTopUp = meteredOutCard(quotaFigures(quota(20, 20)), true, en());
    EXPECT_TRUE(withTopUp.shown);
    EXPECT_EQ(withTopUp.detailLines, 3);
    EXPECT_EQ(withTopUp.label, QStringLiteral("The mobile network limit has run out. Regular countries work as usual"));
    EXPECT_EQ(meteredOutCard(quotaFigures(quota(20, 20)), false, en()).detailLines, 2);

    EXPECT_EQ(meteredPlaceCard(QStringLiteral("Germany"), en()).line, QStringLiteral("Germany · for mobile data"));
    EXPECT_EQ(meteredPlaceCard(QStringLiteral("Germany"), en()).label,
              QStringLiteral("Mobile network, limit. Germany, for mobile data. Change"));
    EXPECT_EQ(meteredPlaceCard(std::nullopt, en()).line, QStringLiteral("For mobile data"));
    EXPECT_EQ(meteredPlaceCard(std::nullopt, en()).label, QStringLiteral("Mobile network, limit, for mobile data. Change"));
}
