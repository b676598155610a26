#pragma once
// The facts of the offer shown near the end of a trial, and the two markers that keep that offer to
// once per account and run. The markers hold a session generation, so a new sign-in after a
// sign-out in the same run may see the offer again.
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vornak {

struct TrialOffer {
    int daysLeft = 0;
    qint64 ordinaryCountries = 0;
    qint64 deviceLimit = 0;
    bool reminder = false;
    qint64 freeCountryCount = 0;  // countries that stay free after the trial
    std::optional<QString> singleFreeCountryName;
    bool operator==(const TrialOffer&) const = default;
};

// None when locked servers exist, without a session, without an "after_trial" record, or unless the
// plan is a trial with at least 48 hours left.
std::optional<TrialOffer> trialOfferInfo(bool hasLockedServers, const QDateTime& now,
                                         const std::optional<SessionData>& session,
                                         const UiStrings& strings = *currentStrings());

// The end-of-trial offer's markers, as session generations.
struct OfferMarkers {
    std::optional<quint64> shownGeneration;    // shown for that account in this run
    std::optional<quint64> pendingGeneration;  // a showing is being prepared for it
};
OfferMarkers& offerMarkers();
// Compared with the backend client's current session generation.
bool offerShownThisAccount();
bool offerPendingThisAccount();

}  // namespace vornak
