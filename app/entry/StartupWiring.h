#pragma once
// The composition root's part of the start-up flow that needs no interface library: the tray and
// window plugins of the main window, the start steps, the launch choice and decision on the
// process-wide services, and the shutdown when the app state store closes.
#include "entry/LaunchChoice.h"

#include <QWindow>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

class ApiClient;

// Reports the endpoint events after the configuration refresh of the launch decision.
void setEndpointEventsReporter(std::function<void()> report);
// The launch decision's refresh of the app configuration, then that report.
QCoro::Task<> refreshAppConfigThenReport(ApiClient& api);

// Tray, window plugin, start steps, launch decision and shutdown on `window` (once per run).
void installStartupFlow(QWindow* window);
// Releases the tray and window plugins (end of the normal run).
void uninstallStartupFlow();

// The launch decision on the process-wide services.
void fillLaunchDecision(LaunchDecision& decision);
// The launch choice on the process-wide services; `afterLanguage` is the caller's.
LaunchChoice defaultLaunchChoice();

}  // namespace vornak
