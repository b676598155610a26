#pragma once
// What happens once around a new user's first good connection: the first-run tip card (shown
// once the tunnel is verified and the home page is really on screen), the markers that tie the
// offer after the first session to one signed-in session, and the moment the VPN priming screen
// was shown, which allows one automatic connect after the first-run screens.
#include "common/Async.h"
#include "common/EnumTraits.h"
#include "common/Observable.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class Preferences;

enum class HintDecision { drop, show, later };
VORNAK_ENUM_TRAITS(HintDecision, {E::drop, "drop", "drop"}, {E::show, "show", "show"}, {E::later, "later", "later"})

struct HintFacts {
    bool onboardingPassed = false;
    bool tipShown = false;
    bool tunnelVerified = false;
    bool appInForeground = true;
    bool homeVisible = false;
    bool homeCovered = false;
};
HintDecision decideHint(const HintFacts& facts);

enum class FirstRunConnectSkip { background, noEntry, noAccess, foreignVpn, busy };
VORNAK_ENUM_TRAITS(FirstRunConnectSkip, {E::background, "background", "background"}, {E::noEntry, "noEntry", "noEntry"},
                   {E::noAccess, "noAccess", "noAccess"}, {E::foreignVpn, "foreignVpn", "foreignVpn"},
                   {E::busy, "busy", "busy"})
// The words of the skip's log line.
QString firstRunConnectSkipText(FirstRunConnectSkip skip);

struct FirstRunFacts {
    bool controllerActive = true;
    bool resumed = true;
    bool entryPicked = false;
    bool entrySelected = false;
    bool accessDenied = false;
    bool foreignVpn = false;
    bool busy = false;
};
// The first reason not to connect at first launch, in the order the reasons are asked.
std::optional<FirstRunConnectSkip> firstRunConnectSkip(const FirstRunFacts& facts);

class FirstRunTip {
public:
    static FirstRunTip& instance();
    FirstRunTip() = default;

    bool showing() const { return showing_.value(); }
    ObservableValue<bool>& showingValue() { return showing_; }
    // True while the home tab is the page the person sees; the shell keeps it up to date.
    ObservableValue<bool>& homeVisible() { return homeVisible_; }

    // Shows the card; nothing when it is already shown.
    void markShown(const std::function<void(const QString&)>& log);
    // The person closed the card: onboarding counts as passed from now on.
    void close(Preferences& prefs, const std::function<void(const QString&)>& log);
    // Completes when the card is closed; at once when it is not shown.
    QCoro::Task<> closed();

    // --- The priming screen's moment, taken once ---
    void notePrimingShown(qint64 epochMs) { primingAtMs_ = epochMs; }
    std::optional<qint64> takePrimingMoment() { return std::exchange(primingAtMs_, std::nullopt); }

    // --- The offer after the first session, per session generation ---
    std::optional<qint64> offerCheckFor;
    std::optional<qint64> offerShownFor;
    // The current generation's offer is being decided or was shown in this run.
    bool offerGuarded(qint64 generation) const { return offerCheckFor == generation || offerShownFor == generation; }

private:
    ObservableValue<bool> showing_{false};
    ObservableValue<bool> homeVisible_{false};
    std::shared_ptr<AsyncEvent> closed_;
    std::optional<qint64> primingAtMs_;
};

}  // namespace vornak
