#include "ui/screens/home/HomeViewModelRules.h"

#include "servers/EntryLabels.h"
#include "ui/screens/home/HomePlace.h"

#include <algorithm>

namespace vornak {

namespace {
using A = HomeAppStateInput::VpnAction;
using Pending = HomeViewStateInput::PendingCommand;
using Check = HomeViewStateInput::TunnelCheck;
using T = HomeConnectionTone;

bool awaitingApproval(const HomeAppStateInput& app) {
    return app.permissionKind == PlatformPermissionKind::macosSystemExtension &&
           app.permissionState == PlatformPermissionState::awaitingUserApproval;
}

bool appBusy(const HomeAppStateInput& app) {
    return app.busy || app.vpnActionState == A::preparing || app.vpnActionState == A::connecting ||
           app.vpnActionState == A::disconnecting;
}

bool isLimitEntry(const HomeStoredEntry& e) { return e.label.contains(limitMarker()); }
}  // namespace

HomeConnectionTone homeConnectionTone(const HomeAppStateInput& app, const HomeViewStateInput& view) {
    if (awaitingApproval(app)) return T::waitingForApproval;
    if (app.vpnActionState == A::failed) return T::failed;
    if (app.vpnActionState == A::disconnecting) return T::disconnected;
    if (view.pendingCommand == Pending::stop) return T::disconnected;
    if ((view.pendingCommand == Pending::start && app.vpnActionState != A::connected) || app.busy) return T::connecting;
    if (app.vpnActionState == A::connected) {
        switch (view.tunnelCheck) {
            case Check::idle:
            case Check::verifying:
                return T::verifying;
            case Check::verified:
                return T::connected;
            case Check::failed:
                return T::unverified;
        }
    }
    return T::disconnected;
}

HomeViewModel buildHomeViewModel(const HomeViewStateInput& view, const HomeAppStateInput& app,
                                 const AppLocalizations& loc) {
    HomeViewModel vm;
    vm.connected = app.vpnActionState == A::connected;
    vm.tone = homeConnectionTone(app, view);
    vm.busy = appBusy(app) || view.commandInFlight;
    vm.approvalTitle = loc.waitingForExtensionApproval();
    if (awaitingApproval(app)) vm.approvalDetail = loc.approveExtensionSteps(QStringLiteral("VORNAK"));
    vm.entryName = homeEntryName(view, app);
    if (const auto place = homePlace(view, app)) {
        vm.placeName = place->name;
        vm.placeCode = place->code;
        vm.placeCity = place->city;
    }
    return vm;
}

HomeV5Width homeWidthClass(qreal width) {
    if (!(width >= 800)) return HomeV5Width::phone;
    return width - 380 >= 700 ? HomeV5Width::wideLarge : HomeV5Width::wide;
}

VnOrbState knobOrbState(HomeConnectionTone tone) {
    switch (tone) {
        case T::disconnected:
            return VnOrbState::disconnected;
        case T::connecting:
        case T::waitingForApproval:
            return VnOrbState::connecting;
        case T::verifying:
            return VnOrbState::verifying;
        case T::connected:
            return VnOrbState::connected;
        case T::unverified:
            return VnOrbState::unverified;
        case T::failed:
            return VnOrbState::failed;
    }
    return VnOrbState::disconnected;
}

QString knobCaption(HomeConnectionTone tone, const UiStrings& strings) {
    switch (tone) {
        case T::connected:
        case T::unverified:
            return strings.powerKnobOnLabel();
        case T::disconnected:
            return strings.powerKnobOffLabel();
        case T::failed:
            return strings.powerKnobFailedLabel();
        case T::connecting:
        case T::verifying:
        case T::waitingForApproval:
            return strings.statusConnecting();
    }
    return strings.powerKnobOffLabel();
}

bool isHalloweenSeason(const std::optional<AppSeason>& season, const QDateTime& now) {
    if (!season || season->id != QLatin1String("halloween")) return false;
    const QDateTime local = now.toLocalTime();
    const QDateTime start = season->from.startOfDay(Qt::LocalTime);
    const QDateTime end = season->until.addDays(1).startOfDay(Qt::LocalTime);
    return local >= start && local < end;
}

bool knobPressable(const HomeViewModel& vm, const HomeAppStateInput& app, const HomeViewStateInput& view) {
    if (!vm.busy) return true;
    // Only the in-flight flag: the press reaches the controller, which cancels the pick.
    return view.commandInFlight && !appBusy(app);
}

HomeSideData homeSideData(const HomeSideInputs& in, const HomeViewStateInput& view, const QDateTime& now,
                          const UiStrings& strings) {
    HomeSideData out;
    out.plan =
        planStatusFromSubscription(in.session ? std::optional(in.session->subscription) : std::nullopt, now, strings);
    int countries = 0;
    int lockedOnly = 0;
    bool autoPresent = false;
    for (const HomeCountryItem& item : in.items) {
        if (item.automatic) {
            autoPresent = true;
            continue;
        }
        ++countries;
        if (item.entryCount == 0 && item.lockedCount > 0) ++lockedOnly;
    }
    out.hasLimitEntries =
        std::any_of(in.entries.begin(), in.entries.end(), [](const HomeStoredEntry& e) { return isLimitEntry(e); });
    const bool meteredTab = in.session && in.session->showMeteredTab;
    out.showAccountNote = countries == 0 && !autoPresent && !view.meteredMode && (!meteredTab || !out.hasLimitEntries);
    out.subscriptionActive = !in.session || in.session->subscription.status == QLatin1String("active");
    out.lockedCountries = lockedOnly;
    out.openCountries = std::max(1, countries - lockedOnly);
    out.meteredQuotaOut = !view.meteredMode && meteredTab && in.quotaMetered && in.quotaExhausted;
    out.tourShowing = in.tourShowing;
    return out;
}

}  // namespace vornak
