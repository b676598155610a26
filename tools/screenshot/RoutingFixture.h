#pragma once
// The routing page's services for a screenshot: scratch routing settings and a pack service whose
// pack states come from the fixture's "routing" member, on a clock stopped at a fixed moment.
//
//   "routing": {
//     "mode": "ruDirect", "connected": false,
//     "packs": { "<pack>": { "state": "ready|stale|interrupted|error|downloading|compiling|none",
//                            "error": "<GeoErrorKind>", "version": "…", "builtAt": "<ISO date>",
//                            "bytes": n, "source": "builtin|panel|<mirror>", "partial": false,
//                            "counts": { "<tag>": { "domain": n, "cidr4": n, … } },
//                            "done": n, "total": n, "received": n, "totalBytes": n } },
//     "titles": { "<key>": { "<language>": "…" } },
//     "clipboard": "…",
//     "action": "checkUpdates" | "delete:<pack>" | "stop:<pack>" | "import",
//     "scrollToEnd": false
//   }
#include "common/FakeClock.h"
#include "connect/AppStateStore.h"
#include "routing/GeoPacks.h"
#include "routing/GeoReconnect.h"
#include "routing/GeoRouting.h"
#include "routing/RoutingConnectionRelay.h"
#include "ui/screens/routing/RoutingShareClipboard.h"

#include <QJsonObject>
#include <QQuickItem>

namespace vornak {

class RoutingFixture {
public:
    RoutingFixture(const QJsonObject& fixture, Preferences& prefs, AppStateStore& state);
    ~RoutingFixture();

    // After the page is shown: the fixture's action (a dialog, a running update check).
    void act(QQuickItem* root);

    GeoRouting& routing() { return routing_; }
    GeoPacks& packs() { return packs_; }

private:
    struct Clipboard final : RoutingShareClipboard {
        void copy(const QString& value) override { text = value; }
        QString read() override { return text; }
        QString text;
    };

    QJsonObject fixture_;
    FakeClock clock_;
    FakeClock::Scope clockScope_;
    GeoRouting routing_;
    GeoPacks packs_;
    GeoReconnect reconnect_;
    RoutingConnectionRelay relay_;
    Clipboard clipboard_;
    AsyncEvent never_;
};

}  // namespace vornak
