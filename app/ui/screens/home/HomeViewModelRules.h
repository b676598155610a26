#pragma once
// The home screen's derived records: its connection tone, its view model, the side data beside it,
// its width class and what the knob gets. The page binds to these and holds no rule of its own.
#include "backend/PlanStatus.h"
#include "backend/Season.h"
#include "backend/SessionData.h"
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"
#include "ui/screens/home/HomeInputs.h"
#include "ui/screens/home/HomeTypes.h"
#include "ui/shell/theme/Look.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace vornak {

HomeConnectionTone homeConnectionTone(const HomeAppStateInput& app, const HomeViewStateInput& view);

// `loc` gives the approval texts of the state that waits for the network extension.
HomeViewModel buildHomeViewModel(const HomeViewStateInput& view, const HomeAppStateInput& app,
                                 const AppLocalizations& loc);

// Below 800 phone; from there wideLarge once the width left beside the 380-wide panel is 700.
HomeV5Width homeWidthClass(qreal width);

VnOrbState knobOrbState(HomeConnectionTone tone);
QString knobCaption(HomeConnectionTone tone, const UiStrings& strings);
// The end day counts in full, in local time.
bool isHalloweenSeason(const std::optional<AppSeason>& season, const QDateTime& now);

// The knob's press while a command is in flight: a start that still picks its entry can be
// cancelled, so the knob stays pressable then; otherwise it is disabled while busy.
bool knobPressable(const HomeViewModel& vm, const HomeAppStateInput& app, const HomeViewStateInput& view);

// One row of the country list as the side data counts it.
struct HomeCountryItem {
    bool automatic = false;
    QString code;
    int entryCount = 0;
    int lockedCount = 0;
    bool operator==(const HomeCountryItem&) const = default;
};

// A stored entry as the side data sees it.
struct HomeStoredEntry {
    QString countryCode;
    QString label;  // carries the limit marker on an entry counted against the metered quota
};

struct HomeSideData {
    PlanStatus plan;
    bool showAccountNote = false;
    bool subscriptionActive = true;
    int lockedCountries = 0;
    int openCountries = 1;
    bool meteredQuotaOut = false;
    bool hasLimitEntries = false;
    bool tourShowing = false;
    bool operator==(const HomeSideData&) const = default;
};

struct HomeSideInputs {
    std::vector<HomeCountryItem> items;
    QList<HomeStoredEntry> entries;
    // Only a session of the signed-in account's generation; none otherwise.
    std::optional<SessionData> session;
    bool quotaMetered = false;  // the traffic quota is a metered one
    bool quotaExhausted = false;
    bool tourShowing = false;
};

HomeSideData homeSideData(const HomeSideInputs& in, const HomeViewStateInput& view, const QDateTime& now,
                          const UiStrings& strings);

}  // namespace vornak
