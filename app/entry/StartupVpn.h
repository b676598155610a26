#pragma once
// The desktop VPN service as the start-up flow, the tray and the shutdown use it: a narrow face so
// that these can be driven in tests by a recording stand-in. The default sits on VpnService.
#include "bridge/VpnCommandResult.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace vornak {

class StartupVpn {
public:
    virtual ~StartupVpn() = default;
    // The tunnel is up (the tray menu's start-or-stop choice).
    virtual bool isUp() const = 0;
    virtual bool isUpOrStarting() const = 0;
    virtual QCoro::Task<VpnCommandResult> ensureStarted(QString reason) = 0;
    virtual QCoro::Task<VpnCommandResult> requestStop(QString reason) = 0;
    // A person asked for the next command (the tray's start or stop).
    virtual void notePersonCommand() {}
    // Waits for the service's initialisation, then re-reads the tunnel status.
    virtual QCoro::Task<> refreshStatus() = 0;
    // Forgets the initialisation, supersedes queued work, resets the traffic monitor and stops
    // following the status; the tunnel itself is left as it is.
    virtual void shutdown() = 0;
};

// The face in force: the registered one, else the process-wide VPN service.
StartupVpn& startupVpn();
// Replaces it (tests); nullptr goes back to the default.
void setStartupVpn(StartupVpn* vpn);

}  // namespace vornak
