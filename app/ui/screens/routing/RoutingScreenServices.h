#pragma once
// The services the routing page works with. The page takes the process-wide ones, with what the
// composition root installs for the parts above this layer (the tunnel restart, the error hook);
// tests and the screenshot tool hand a page their own.
#include "ui/screens/routing/RoutingScreenPorts.h"

#include <QString>

#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class GeoPacks;
class GeoRouting;
class RoutingConnectionRelay;
class RoutingShareClipboard;

struct RoutingScreenServices {
    GeoRouting* routing = nullptr;
    GeoPacks* packs = nullptr;
    RoutingConnectionRelay* connection = nullptr;
    // The routing key of the current settings, packs and network; empty: the pack service's.
    std::function<QCoro::Task<QString>()> currentKey;
    // Loads the pack and category titles; empty: the process-wide titles.
    std::function<QCoro::Task<>()> loadTitles;
    // Recreates the running tunnel with the reason for the log; a failure is thrown.
    std::function<QCoro::Task<>(QString reason)> restart;
    // None: the system clipboard.
    RoutingShareClipboard* clipboard = nullptr;
    // None: the page's own dialog over its window.
    ConfirmDialogPort* dialog = nullptr;
    // Empty: the app-wide toasts.
    std::function<void(const QString&)> toast;
    // Where a failure of an action started from the page goes; empty: dropped.
    std::function<void(std::exception_ptr)> reportError;

    // What a page opened now works with: the installed provider's, else the process-wide services.
    static RoutingScreenServices current();
    // The composition root's provider (empty until installed).
    static std::function<RoutingScreenServices()>& provider();
    // The process-wide routing settings, packs and connection relay.
    static RoutingScreenServices processWide();
};

}  // namespace vornak
