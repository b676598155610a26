#pragma once
// The app's own update and the review prompt: the home screen's automatic update check, the update
// gate's parts (the app state, the VPN service's stop), the VPN service's refusal while the gate
// blocks, and the review trigger of each home screen.
#include <functional>

namespace vornak {

class HomeController;

void installUpdateServices();

// The home controller's review step that the review trigger's timer runs (10.2 s after the
// connection started). Until another is installed it asks the review rule itself.
void installAskReviewIfReady(std::function<void(HomeController& home)> step);

}  // namespace vornak
