#include "backend/TrialOffer.h"

#include "backend/ApiClient.h"
#include "backend/PlanStatus.h"

namespace vornak {
namespace {

constexpr qint64 kMinOfferLeadMs = 48LL * 3600 * 1000;

}  // namespace

std::optional<TrialOffer> trialOfferInfo(bool hasLockedServers, const QDateTime& now,
                                         const std::optional<SessionData>& session, const UiStrings& strings) {
    if (hasLockedServers || !session || !session->subscription.afterTrial) return std::nullopt;
    const PlanStatus status = planStatusFromSubscription(session->subscription, now, strings);
    if (status.kind != PlanKind::trial || !status.expiresAt || !status.daysLeft) return std::nullopt;
    if (now.msecsTo(*status.expiresAt) < kMinOfferLeadMs) return std::nullopt;

    const AfterTrialInfo& after = *session->subscription.afterTrial;
    const QStringList countries = after.plan == QLatin1String("free") ? after.countries : QStringList();
    TrialOffer offer;
    offer.daysLeft = *status.daysLeft;
    offer.ordinaryCountries = session->ordinaryCountryCount();
    offer.deviceLimit = qMax<qint64>(session->deviceLimit, 0);
    offer.reminder = session->subscription.reminder;
    offer.freeCountryCount = countries.size();
    if (countries.size() == 1) offer.singleFreeCountryName = session->countryName(countries.first(), strings.locale());
    return offer;
}

OfferMarkers& offerMarkers() {
    static OfferMarkers markers;
    return markers;
}

bool offerShownThisAccount() {
    return offerMarkers().shownGeneration == ApiClient::instance().sessionGeneration();
}

bool offerPendingThisAccount() {
    return offerMarkers().pendingGeneration == ApiClient::instance().sessionGeneration();
}

}  // namespace vornak
