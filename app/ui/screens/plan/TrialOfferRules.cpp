#include "ui/screens/plan/TrialOfferRules.h"

#include <algorithm>

namespace vornak {

QString trialOfferBody(const TrialOffer& offer, const UiStrings& strings) {
    const QString first =
        strings.everythingOpenNow(static_cast<int>(offer.ordinaryCountries), static_cast<int>(offer.deviceLimit));
    const QString second = strings.trialEndsSummary(offer.daysLeft, static_cast<int>(offer.freeCountryCount));
    // Chinese sentences follow each other without a space.
    if (first.endsWith(QChar(0x3002))) return first + second;
    return first + QLatin1Char(' ') + second;
}

QList<OfferLineText> trialOfferTimeline(const TrialOffer& offer, const UiStrings& strings) {
    QList<OfferLineText> lines;
    lines << OfferLineText{true, strings.todayLabel(), strings.everythingOpenLower(), QStringLiteral("secondary"), {}};
    if (offer.reminder)
        lines << OfferLineText{false, strings.inDays(offer.daysLeft - 1), strings.trialWeWillRemind(),
                               QStringLiteral("tertiary"), QStringLiteral("vn-offer-remind")};
    const QString tail = offer.singleFreeCountryName ? strings.youKeepAmount(*offer.singleFreeCountryName)
                         : offer.freeCountryCount < 1
                             ? strings.trialEnds()
                             : strings.youKeepFreeCountries(static_cast<int>(offer.freeCountryCount));
    lines << OfferLineText{false, strings.inDays(offer.daysLeft), tail, QStringLiteral("secondary"), {}};
    return lines;
}

qreal trialOfferSheetHeight(qreal windowHeight, qreal topInset, qreal bottomInset) {
    const qreal height = std::min<qreal>(470, windowHeight - topInset) - 29 - std::max<qreal>(34, bottomInset + 10);
    return std::max<qreal>(0, height);
}

}  // namespace vornak
