#pragma once
// The app's lifecycle fed from the main window, and the home controller's own reactions joined to
// its start: the first-launch connect after the first sync, the lifecycle listener, the prompts
// after each sync, the first-run tip's loop once the tunnel is verified, and the routing-change
// reconnect's question whether the home screen is busy.
class QWindow;

namespace vornak {

class GeoReconnect;
class HomeController;

// Follows the window (shown, minimised, focused) and the application state from now on.
void feedAppLifecycle(QWindow* window);
void installHomeReactions();
// The routing-change reconnect asks this controller until it is disposed (its release).
void joinRoutingBusy(HomeController& home, GeoReconnect& reconnect);
void releaseRoutingBusy(HomeController& home, GeoReconnect& reconnect);

}  // namespace vornak
