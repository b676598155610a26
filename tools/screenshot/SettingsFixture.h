#pragma once
// The settings pages' services for a screenshot, from the fixture's "settings" member:
//
//   "settings": {
//     "loading": false,              // the page's first load never ends
//     "pause": "<GeoPauseReason>",   // routing paused (the advanced page's summary; needs "routing")
//     "fakeDns": true, "ipv6": false, "dnsIPv4": "…",
//     "launchAtLogin": "enabled|disabled|error|unavailable", "startHidden": false, "updating": false,
//     "mode": "off|exclude|include", "appsFail": false, "running": false,
//     "action": "sendLogs" | "dnsIPv4" | "choose:<mode>" | "search:<text>"
//   }
#include "routing/GeoPacks.h"
#include "routing/GeoRouting.h"

#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "storage/Preferences.h"

#include <QJsonObject>
#include <QQuickItem>

namespace vornak {

class SettingsFixture {
public:
    // `routing` and `packs` (may be null) are the routing fixture's.
    SettingsFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state, GeoRouting* routing,
                    GeoPacks* packs);
    ~SettingsFixture();

    void act(QQuickItem* root);

private:
    QJsonObject fixture_;
    AsyncEvent never_;
};

}  // namespace vornak
