#pragma once
// What the machine's network looks like in the first 40 seconds after each connect, written to the
// app log for support ("TUN-DIAG t+<s>s: …" at 0, 3, 8, 15, 25 and 40 s): the Windows network
// profile (interfaces, the virtual adapter's routes and resolvers, the host routes, the core's own
// connections), the outbound binding, TCP reachability of two public resolvers and of every proxy
// node (any way and bound to the physical adapter), and whether the routing's direct path works.
// Two failed direct-path checks in a row pause the rule-pack routing. A newer run makes an older
// one stop at its next step without a further line; a disconnect does not.
#include "common/Async.h"
#include "connect/TcpConnector.h"
#include "desktop/DiagPowerShell.h"
#include "desktop/HostRouteGuard.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct RoutingDiagHooks;

class TunDiagnostics {
public:
    static constexpr int kSampleSeconds[] = {0, 3, 8, 15, 25, 40};
    static constexpr qint64 kProbeLimitMs = 3000;
    static constexpr qint64 kDirectConnectLimitMs = 5000;
    static constexpr qint64 kDirectCheckLimitMs = 6000;

    // Where the samples come from; every none is the running app's own source.
    struct Parts {
        std::function<QCoro::Task<DiagPowerShellOutput>(QString script)> powerShell{};  // runDiagPowerShell
        TcpConnector* connector = nullptr;                                              // the real network
        std::function<qint64()> corePid{};            // the helper core's, 0 when none runs
        std::function<QString()> binding{};           // the VPN service's outbound-binding text
        std::function<QString()> boundSource{};       // the chosen adapter's first IPv4, or ""
        std::function<QList<NodeAddress>()> nodes{};  // the host route guard's proxy nodes
        const RoutingDiagHooks* routing = nullptr;    // the installed hooks
        std::function<void(const QString&)> log{};    // the app log
        // The public resolvers of the "open443" and "dns53" probes.
        QString openResolver = QStringLiteral("1.1.1.1");
        QString dnsResolver = QStringLiteral("8.8.8.8");
    };

    static TunDiagnostics& instance();
    TunDiagnostics();
    explicit TunDiagnostics(Parts parts);

    // One run of six samples; returns when it ends or a newer run takes over. Never throws.
    QCoro::Task<> run();
    // One sample's text: profile, binding, probes, direct path; "sample failed: …" on an error.
    QCoro::Task<QString> sample();
    QCoro::Task<QString> probeNodes();
    QCoro::Task<TcpProbeResult> tcpProbe(QString host, quint16 port, QString sourceAddress = {});
    QCoro::Task<QString> directPathCheck();

    int directFailures() const { return directFailures_; }
    quint64 generation() const { return generation_.current(); }

private:
    QCoro::Task<QString> profileItem();
    void log(const QString& line) const;
    TcpConnector& connector() const;
    const RoutingDiagHooks& routing() const;

    Parts parts_;
    Generation generation_;
    int directFailures_ = 0;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
