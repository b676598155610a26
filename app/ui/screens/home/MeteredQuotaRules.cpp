#include "ui/screens/home/MeteredQuotaRules.h"

#include "i18n/GigabyteText.h"

#include <algorithm>
#include <cmath>

namespace vornak {

namespace {

constexpr QChar kNoBreakSpace(0x00A0);

QString g(qint64 bytes, const UiStrings& s) { return formatGigabytes(bytes, s.locale()); }
QString dateOf(const QDateTime& at, const UiStrings& s) { return s.monthDay(at); }

QString percentText(double value) {
    return QString::number(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 100))) + QLatin1Char('%');
}

std::optional<QString> purchasedPart(const QuotaFigures& f, const UiStrings& s) {
    if (f.topupLeft >= 1) return s.extraGigabytesPurchased(g(f.topupLeft, s));
    return std::nullopt;
}

// "In your plan until D" while the plan's gigabytes last, "New N GB on D" once they are used.
QString periodPart(const QuotaFigures& f, const UiStrings& s) {
    if (!f.active || f.limit < 1 || f.used < f.limit) return s.inPlanUntil(dateOf(*f.periodEnd, s));
    return s.quotaNewOnDate(g(f.limit, s), dateOf(*f.periodEnd, s));
}

}  // namespace

QuotaFigures quotaFigures(const TrafficQuotaState& quota) {
    QuotaFigures f;
    f.active = quota.active;
    f.limit = quota.tariffLimitBytes;
    f.used = quota.tariffUsedBytes + quota.localBytes;
    f.shownUsed = f.limit < 1 || f.limit >= f.used ? f.used : f.limit;
    f.share = f.limit < 1 ? 0.0 : std::clamp(static_cast<double>(f.shownUsed) / static_cast<double>(f.limit), 0.0, 1.0);
    f.topupLeft = quota.remainingTopup();
    f.exhausted = quota.isExhausted();
    f.shownShare = f.exhausted ? 1.0 : f.share;
    f.periodEnd = quota.periodEnd;
    return f;
}

QString memberName(MeteredTone tone) {
    switch (tone) {
    case MeteredTone::success: return QStringLiteral("success");
    case MeteredTone::amber: return QStringLiteral("amber");
    case MeteredTone::danger: return QStringLiteral("danger");
    }
    return {};
}

MeteredTone meteredToneOf(const QuotaFigures& f) {
    if (f.exhausted) return MeteredTone::danger;
    if (f.share < 0.6) return MeteredTone::success;
    if (f.share < 0.9) return MeteredTone::amber;
    return f.topupLeft > 0 ? MeteredTone::amber : MeteredTone::danger;
}

QString progressToneName(MeteredTone tone) {
    switch (tone) {
    case MeteredTone::success: return QStringLiteral("success");
    case MeteredTone::amber: return QStringLiteral("warning");
    case MeteredTone::danger: return QStringLiteral("danger");
    }
    return {};
}

QString joinWithDot(const QString& a, const QString& b) {
    QString left = a;
    QString right = b;
    left.replace(QLatin1Char(' '), kNoBreakSpace);
    right.replace(QLatin1Char(' '), kNoBreakSpace);
    return left + kNoBreakSpace + QChar(0x00B7) + QLatin1Char(' ') + right;
}

QString quotaRenewalText(const QuotaFigures& f, const UiStrings& s) {
    const std::optional<QString> extra = purchasedPart(f, s);
    if (!f.periodEnd) return extra ? joinWithDot(s.sharedAcrossDevices(), *extra) : s.sharedAcrossDevices();
    return joinWithDot(periodPart(f, s), extra ? *extra : s.forAllDevices());
}

QString quotaOutDetail(const QuotaFigures& f, const UiStrings& s) {
    if (!f.periodEnd) return s.regularCountriesWorkAsUsual();
    return joinWithDot(s.quotaNewOnDate(g(f.limit, s), dateOf(*f.periodEnd, s)), s.regularCountriesWorkShort());
}

QString quotaSummaryText(const QuotaFigures& f, const UiStrings& s) {
    if (f.active && f.limit >= 1) {
        if (f.exhausted) return s.limitExhaustedTopUp();
        if (f.used >= f.limit && f.topupLeft > 0) return s.meteredLimitExtra(g(f.topupLeft, s));
        return s.meteredLimitUsed(g(f.shownUsed, s), g(f.limit, s));
    }
    return f.exhausted ? s.limitExhaustedTopUp() : s.limitLabel();
}

QString quotaSummaryLabel(const QuotaFigures& f, const UiStrings& s) {
    if (!f.active || f.limit < 1) return quotaSummaryText(f, s);
    if (f.exhausted) return s.limitExhaustedTopUp();
    if (f.used >= f.limit && f.topupLeft > 0) return s.meteredLimitExtraPhrase(g(f.topupLeft, s));
    return s.meteredLimitUsedPhrase(g(f.shownUsed, s), g(f.limit, s));
}

std::optional<QString> topUpStatusDetail(const QuotaFigures& f, const UiStrings& s) {
    const std::optional<QString> extra = purchasedPart(f, s);
    if (!f.periodEnd) return extra;
    const QString first = periodPart(f, s);
    if (!extra) return first;
    QString a = first;
    QString b = *extra;
    a.replace(QLatin1Char(' '), kNoBreakSpace);
    b.replace(QLatin1Char(' '), kNoBreakSpace);
    return a + QStringLiteral(" \u00B7 ") + b;
}

bool isCompactWidth(qreal width, qreal threshold, std::optional<qreal> semibold16, std::optional<qreal> body13) {
    const qreal factor = std::max(semibold16.value_or(14) / 16.0, body13.value_or(14) / 13.0);
    return width < threshold * factor;
}

bool isCompactWidth(qreal width, qreal threshold, qreal textScale) {
    return isCompactWidth(width, threshold, 16 * textScale, 13 * textScale);
}

MeteredUsageCardText meteredUsageCard(const QuotaFigures& f, const UiStrings& s) {
    MeteredUsageCardText t;
    t.title = f.active ? s.quotaUsedOfTotal(g(f.shownUsed, s), g(f.limit, s)) : s.mobileNetworkModeTitle();
    t.detail = f.active ? quotaRenewalText(f, s) : s.sharedAcrossDevices();
    t.showBar = f.active;
    t.barValue = f.shownShare;
    t.tone = meteredToneOf(f);
    t.barValueText = percentText(f.shownShare);
    t.button = s.backToUnlimited();
    t.buttonLabel = s.backToUnlimitedHint();
    t.label = s.meteredUsageTitle();
    return t;
}

MeteredOutCardText meteredOutCard(const QuotaFigures& f, bool withTopUp, const UiStrings& s) {
    MeteredOutCardText t;
    if (!f.active) return t;
    t.shown = true;
    t.title = s.limitRunOut();
    t.detail = quotaOutDetail(f, s);
    t.label = s.mobileLimitRunOut() + QStringLiteral(". ") + t.detail;
    t.detailLines = withTopUp ? 3 : 2;
    return t;
}

MeteredPlaceCardText meteredPlaceCard(const std::optional<QString>& placeName, const UiStrings& s) {
    MeteredPlaceCardText t;
    t.title = s.meteredModeCardTitle();
    t.change = s.changeAction();
    const bool named = placeName && !placeName->isEmpty();
    t.line = named ? s.meteredModeCardSubtitle(*placeName) : s.forMobileDataLabel();
    t.label = s.meteredModeCardLabel(named ? *placeName : QString());
    return t;
}

MeteredSectionView meteredSection(const QuotaFigures& f, const MeteredSectionInput& in, const UiStrings& s) {
    MeteredSectionView v;
    v.shown = in.showMeteredTab && (in.anyLimitEntry || (f.active && f.exhausted));
    if (!v.shown) return v;
    v.exhausted = f.exhausted;
    v.rowOn = in.modeOn && !f.exhausted;
    v.caption = s.forMobileDataLabel().toUpper();
    v.title = s.mobileNetworkModeTitle();
    v.summary = quotaSummaryText(f, s);
    v.label = v.title + QStringLiteral(" — ") + quotaSummaryLabel(f, s);
    if (v.rowOn) v.label = s.selectedItemLabel(v.label);
    v.action = f.exhausted ? MeteredRowAction::topUp : in.modeOn ? MeteredRowAction::picked : MeteredRowAction::enterMode;
    v.footnote = s.meteredLimitOnlyInMode();
    return v;
}

PlanMeteredSlotView planMeteredSlot(const QuotaFigures& f, bool showMeteredTab, bool topUpAvailable,
                                    bool sessionHasOffer) {
    return {showMeteredTab && f.active, topUpAvailable && sessionHasOffer};
}

MeteredQuotaBlockText meteredQuotaBlock(const QuotaFigures& f, const UiStrings& s) {
    MeteredQuotaBlockText t;
    t.title = s.mobileNetworkModeTitle();
    t.chip = s.limitLabel();
    t.planLabel = s.inYourPlan();
    t.planValue = s.gigabytesOfTotal(g(f.shownUsed, s), g(f.limit, s));
    t.barValue = f.share;
    t.tone = meteredToneOf(f);
    t.barLabel = t.planLabel + QStringLiteral(": ") + t.planValue;
    t.barValueText = percentText(f.share);
    t.periodLine = f.periodEnd ? s.quotaUntilThenAgain(dateOf(*f.periodEnd, s), g(f.limit, s))
                               : s.quotaUntilPeriodEndThenAgain(g(f.limit, s));
    t.purchasedLabel = s.quotaPurchasedLabel();
    t.purchasedValue = s.gigabytesValue(g(f.topupLeft, s));
    t.purchasedNote = s.topUpNoExpiryNote();
    t.regularLine = s.regularCountriesNoLimits();
    t.whatIs = s.netCheckWhatIsThis();
    t.whatIsLabel = s.mobileModeWhatIsIt();
    return t;
}

MeteredQuotaCardText meteredQuotaCard(const QuotaFigures& f, const UiStrings& s) {
    MeteredQuotaCardText t;
    t.usedLabel = s.quotaUsedLabel();
    t.value = s.gigabytesOfTotal(g(f.shownUsed, s), g(f.limit, s));
    t.barValue = f.shownShare;
    t.tone = meteredToneOf(f);
    t.shared = s.sharedAcrossDevices();
    t.extraLine = s.regularCountriesNoLimitsShort();
    t.label = s.quotaUsedOfTotal(g(f.shownUsed, s), g(f.limit, s));
    return t;
}

TopUpPlateText topUpPlate(const TopUpOffer& offer, const UiStrings& s) {
    TopUpPlateText t;
    t.title = offer.title && !offer.title->isEmpty() ? *offer.title : s.topUpGigabytes();
    t.subtitle = offer.subtitle && !offer.subtitle->isEmpty() ? *offer.subtitle : s.mobileTopUpRussianCard();
    t.label = t.title + QStringLiteral(". ") + t.subtitle;
    return t;
}

TopUpStatusText topUpStatus(const QuotaFigures& f, const UiStrings& s) {
    TopUpStatusText t;
    t.exhausted = f.exhausted;
    t.first = f.exhausted ? s.quotaUsedUpNow(g(f.shownUsed, s), g(f.limit, s))
                          : s.quotaUsedNow(g(f.shownUsed, s), g(f.limit, s));
    t.detail = topUpStatusDetail(f, s);
    return t;
}

TopUpPackageText topUpPackage(const TopUpPackage& package, const UiStrings& s) {
    TopUpPackageText t;
    t.title = s.gigabytesValue(QString::number(package.gb));
    t.price = package.priceText;
    t.label = t.price.isEmpty() ? t.title : t.title + QStringLiteral(", ") + t.price;
    return t;
}

}  // namespace vornak
