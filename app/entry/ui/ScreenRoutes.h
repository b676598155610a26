#pragma once
// Opening screens by their short names (notification payloads, the backend's card and banner
// links), the tab navigation and the top-up offer on the plan tab.
#include "entry/ui/RouteTable.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace vornak {

enum class AppPrimaryRoute { home, countries, plan, more };

// The path of a screen name (case-sensitive) and the page pushed after the next frame.
std::optional<std::pair<QString, std::optional<QString>>> screenRouteForName(const QString& name);

struct ScreenRouteHooks {
    // The session offers metered top-up packages and the metered tab is shown.
    std::function<bool()> meteredTopUpAvailable = [] { return false; };
    // Offers the top-up sheet on the root navigator.
    std::function<void(bool enableMeteredAfterPay)> offerTopUpSheet = [](bool) {};
};

class ScreenRoutes {
public:
    ScreenRoutes(RouteTable& router, ScreenRouteHooks hooks = {}) : router_(router), hooks_(std::move(hooks)) {}

    // False for an unknown name; never navigates to an unknown path.
    bool openScreenByName(const QString& name);
    // A tab outside the four falls back to more.
    void goToTab(int tab, const QVariant& extra = QVariant());
    void openTopUpSheet(bool enableMeteredAfterPay = false);
    bool isMeteredTopUpAvailable() const { return hooks_.meteredTopUpAvailable(); }

private:
    RouteTable& router_;
    ScreenRouteHooks hooks_;
};

// The routes of the normal start's router (null before it is built and after it is gone).
ScreenRoutes* currentScreenRoutes();

}  // namespace vornak
