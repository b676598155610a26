#pragma once
// What the home page's repair sheet reaches beyond the home screen: the support chat, the paywall
// and the countries the free-plan offer counts.
#include "ui/screens/home/RepairSheetHost.h"

#include <functional>

namespace vornak {

class Router;

// Opens the paywall; until the plan screens install theirs, "/subscription" as a full-screen page.
void setPaywallOpener(std::function<void()> open);
// The one way the country lists and the repair sheet open the paywall.
void openPaywall(Router& router);

RepairSheetLinks repairSheetLinks(Router& router);

}  // namespace vornak
