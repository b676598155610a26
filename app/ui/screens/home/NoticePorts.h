#pragma once
// What the home notices need of the services behind them, as two small interfaces that the
// composition root fills (tests put fakes in place): the update service and the session holder.
#include "backend/AppUpdateInfo.h"
#include "common/Observable.h"
#include "connect/UpdateGate.h"
#include "connect/UpdateService.h"
#include "ui/screens/home/HomeNoticesRules.h"

#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace vornak {

class UpdateCardPort {
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;
    virtual ~UpdateCardPort() = default;

    // The port in force (none until the composition root or a test sets one). Not owning.
    static UpdateCardPort* instance();
    static void setInstance(UpdateCardPort* port);

    // The update the app state offers now, or none.
    virtual std::optional<AppUpdateInfo> offeredUpdate() const = 0;
    // Downloads, checks and starts the installer; `onProgress` gets bytes received and the total
    // (-1 when unknown).
    virtual QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo info, Progress onProgress) = 0;
    // Opens the release's page in the browser; false when refused or not opened. By default the
    // release page address, https with a host only.
    virtual bool openArchiveLink(const AppUpdateInfo& info);
    // Hands a checked address to the system's browser (by default `UrlLauncher`).
    virtual bool openExternal(const QString& address);
};

class AccountNotePort {
public:
    virtual ~AccountNotePort() = default;

    // The port in force: the process's session holder and backend client unless one was set.
    static AccountNotePort& instance();
    static void setInstance(AccountNotePort* port);

    virtual AccountStatusInput status() const = 0;
    // A session refresh (not forced); its failures are the caller's to ignore.
    virtual QCoro::Task<> refresh() = 0;
    // Calls `changed` whenever the session or the last answer may read differently.
    [[nodiscard]] virtual Subscription watch(std::function<void()> changed) = 0;
};

}  // namespace vornak
