#pragma once
// The services the advanced settings page works with: the process-wide ones unless a test or the
// screenshot tool hands the page its own.
#include "ui/shell/TextQuestion.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class GeoPacks;
class GeoRouting;
class Preferences;

struct AdvancedScreenServices {
    // None: the process-wide preferences, routing settings and rule packs.
    Preferences* prefs = nullptr;
    GeoRouting* routing = nullptr;
    GeoPacks* packs = nullptr;
    // Empty: sendDiagnosticsToSupport of the running app.
    std::function<QCoro::Task<bool>()> sendDiagnostics;
    // Empty: the page's text dialog over its window.
    std::function<QCoro::Task<std::optional<QString>>(TextQuestion, QString)> askText;
    // Empty: the app-wide toasts.
    std::function<void(const QString&)> toast;
    // Empty: the app log.
    std::function<void(const QString&)> log;
    // Empty: the app's router.
    std::function<void(const QString&)> push;
    std::function<QString()> location;
    // Awaited before the stored settings are read (a scratch store that is still being filled);
    // empty: they are read at once.
    std::function<QCoro::Task<>()> settingsReady;
    // Runs once when the page opens; empty: the rule packs' pending notice.
    std::function<void()> announce;

    static AdvancedScreenServices current();
    // Installed by tests and the screenshot tool (empty: the process-wide services).
    static std::function<AdvancedScreenServices()>& provider();
};

}  // namespace vornak
