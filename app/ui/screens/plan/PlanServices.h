#pragma once
// What the plan screens need of the services: the session, the locked servers, the plan offers,
// the traffic quota, the top-up controller and the ways out (the paywall, the browser, the limit
// and top-up sheets). The process's services stand behind every member by default; the composition
// root fills the openers that reach the window, and tests and the screenshot tool put fakes there.
#include "backend/PlanCatalog.h"
#include "backend/SessionData.h"
#include "common/Observable.h"
#include "servers/LockedServers.h"
#include "servers/TrafficQuota.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QQuickItem;

namespace vornak {

struct PlanServices {
    // The signed-in account's session of the current generation; none otherwise.
    std::function<std::optional<SessionData>()> session;
    std::function<QList<LockedServer>()> lockedServers;
    std::function<PlanCatalogState()> catalog;
    std::function<TrafficQuotaState()> quota;
    // Whether the account may buy top-ups now (the metered tab is shown and the session offers them).
    std::function<bool()> topUpAvailable;
    // Whether a top-up start is running.
    std::function<bool()> topUpBusy;
    // Each calls the listener after every change of what it watches.
    std::function<Subscription(std::function<void()>)> watchSession;
    std::function<Subscription(std::function<void()>)> watchLocked;
    std::function<Subscription(std::function<void()>)> watchCatalog;
    std::function<Subscription(std::function<void()>)> watchQuota;
    std::function<Subscription(std::function<void()>)> watchTopUpBusy;
    // The purchase store's item list.
    std::function<Subscription(std::function<void()>)> watchStoreItems;

    // Opens a web page in the browser; false when refused or not opened.
    std::function<bool(const QString& address)> openExternal;
    // The paywall as a full-screen page over everything; completes when it is closed.
    std::function<QCoro::Task<>()> openPaywall;
    // The mobile network mode's explanation over `context`, without the offer to switch it on.
    std::function<void(QQuickItem* context)> openMeteredInfo;
    // The top-up sheet (from the plan tab itself).
    std::function<void()> openTopUp;

    static PlanServices& instance();
    // The process's services (the openers that reach the window do nothing until filled).
    static PlanServices process();
};

// The session of the signed-in account offers top-up packages and its metered tab is shown.
bool meteredTopUpOfferedNow();

// The paywall through the services in force.
QCoro::Task<> openPaywall();

}  // namespace vornak
