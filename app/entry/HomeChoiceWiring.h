#pragma once
// The automatic choice, the fast pick, the mobile network mode and its held move joined to the home
// controller: each controller gets its own view for the choice (made with the controller, so link
// changes before the first start count), and the hooks call the health components through it.
#include "connect/HomeHooks.h"
#include "health/choice/AutoChoice.h"
#include "health/choice/FastPick.h"
#include "health/choice/MeteredMode.h"

#include <functional>

namespace vornak {

// The services for one controller; the defaults are the process-wide ones.
struct EntryChoiceServices {
    std::function<AutoChoiceParts(HomeController&)> autoChoice = [](HomeController&) { return AutoChoiceParts{}; };
    std::function<FastPickParts(HomeController&)> fastPick = [](HomeController&) { return FastPickParts{}; };
    // None: the mobile network mode on the process-wide quota and ping service.
    std::function<MeteredModeParts(HomeController&)> meteredMode{};
};

// Puts the choice, the fast pick, the mode's switches and the held move into `hooks`, keeping what the
// other hooks did.
void addEntryChoiceHooks(HomeHooks& hooks, EntryChoiceServices services = {});

}  // namespace vornak
