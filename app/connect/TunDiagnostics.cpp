/*
 * Runs a timed series of network samples and writes each as one log line. run() paces the series
 * and calls sample(), which joins four items in a fixed order: the PowerShell profile text, the
 * outbound binding, the TCP probes and the direct-path check. Errors become text inside the
 * sample, so one broken item does not end the series. The direct-path failure count is carried
 * from sample to sample, while a generation number and a lifetime watch tell a suspended run
 * whether it may go on.
 */
#include "connect/TunDiagnostics.h"

#include "connect/NetworkSnapshot.h"
#include "connect/RoutingDiagHooks.h"
#include "desktop/DesktopCoreController.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "log/AppLog.h"

#include <QHostAddress>
#include <QStringList>

#include <vector>

namespace vornak {

namespace {

// Rethrows the stored error to reach its what(). The pointer must not be null, as rethrowing a
// null one is undefined; both callers pass one only after a catch has filled it.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

TunDiagnostics& TunDiagnostics::instance() {
    static TunDiagnostics diagnostics;
    return diagnostics;
}

TunDiagnostics::TunDiagnostics() : TunDiagnostics(Parts{}) {}
TunDiagnostics::TunDiagnostics(Parts parts) : parts_(std::move(parts)) {}

void TunDiagnostics::log(const QString& line) const {
    if (parts_.log)
        parts_.log(line);
    else
        appLog(line);
}

TcpConnector& TunDiagnostics::connector() const { return parts_.connector ? *parts_.connector : systemTcpConnector(); }
const RoutingDiagHooks& TunDiagnostics::routing() const {
    return parts_.routing ? *parts_.routing : routingDiagHooks();
}

QCoro::Task<> TunDiagnostics::run() {
    const quint64 mine = generation_.advance();
    const auto alive = lifetime_.watch();
    // The streak belongs to one run: failures left from an earlier connection must not count
    // towards the two that pause routing.
    directFailures_ = 0;
    log(QStringLiteral("TUN-DIAG: старт замеров сети после подключения"));
    std::exception_ptr failure;
    try {
        int previous = 0;
        for (const int second : kSampleSeconds) {
            // Sleeps the gap between marks: none before the first, then 3, 5, 7, 10 and 15 s, 40
            // in total.
            if (second > previous) co_await sleepFor(static_cast<qint64>(second - previous) * 1000);
            previous = second;
            // alive is tested first because generation_ is a member and may be read only while the
            // object still exists.
            if (!alive || !generation_.isCurrent(mine)) co_return;
            auto sampling = sample();
            const QString text = co_await sampling;
            // The sample suspends too, so a newer run may have begun meanwhile; this one's text is
            // then dropped.
            if (!alive || !generation_.isCurrent(mine)) co_return;
            log(QStringLiteral("TUN-DIAG t+%1s: ").arg(second) + text);
        }
        log(QStringLiteral("TUN-DIAG: замеры завершены"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Logging reads parts_, so an error that arrives after the object is gone is not reported.
    if (failure && alive) log(QStringLiteral("TUN-DIAG упал: ") + errorText(failure));
}

QCoro::Task<QString> TunDiagnostics::sample() {
    std::exception_ptr failure;
    try {
        auto profiling = profileItem();
        const QString profile = co_await profiling;
        const QString binding =
            QStringLiteral("bind=") +
            (parts_.binding ? parts_.binding() : OutboundAdapterBinding::instance().bindingDescription());
        auto probing = probeNodes();
        const QString probes = co_await probing;
        auto checking = directPathCheck();
        const QString direct = co_await checking;
        co_return QStringList{profile, binding, probes, direct}.join(QLatin1Char(' '));
    } catch (...) {
        failure = std::current_exception();
    }
    co_return QStringLiteral("sample failed: ") + errorText(failure);
}

QCoro::Task<QString> TunDiagnostics::profileItem() {
    qint64 pid = 0;
    if (parts_.corePid)
        pid = parts_.corePid();
    else if (const auto running = DesktopCoreController::instance().pid())
        pid = static_cast<qint64>(*running);
    auto running =
        parts_.powerShell ? parts_.powerShell(networkProfileScript(pid)) : runDiagPowerShell(networkProfileScript(pid));
    const DiagPowerShellOutput out = co_await running;
    // Standard output wins; error text is used only when there is no output, and the last return
    // keeps the item from being blank.
    if (!out.output.isEmpty()) co_return out.output;
    if (!out.error.isEmpty()) co_return QStringLiteral("stderr=") + out.error;
    co_return QStringLiteral("(пусто)");
}

QCoro::Task<TcpProbeResult> TunDiagnostics::tcpProbe(QString host, quint16 port, QString sourceAddress) {
    // A source that does not parse as an IP address ends here as noSource without a connection
    // attempt; an empty one skips this check.
    if (!sourceAddress.isEmpty() && QHostAddress(sourceAddress).isNull())
        co_return TcpProbeResult{TcpProbeResult::Kind::noSource, 0, QStringLiteral("no usable source address")};
    try {
        auto probing = connector().probe(std::move(host), port, kProbeLimitMs, std::move(sourceAddress));
        co_return co_await probing;
    } catch (...) {
    }
    // An exception becomes an ordinary result, so probeNodes() gets one answer per probe and its
    // indexes stay aligned.
    co_return TcpProbeResult{TcpProbeResult::Kind::timeout, 0, QStringLiteral("probe failed")};
}

QCoro::Task<QString> TunDiagnostics::probeNodes() {
    QString source;
    if (parts_.boundSource) {
        source = parts_.boundSource();
    } else if (const auto& chosen = OutboundAdapterBinding::instance().lastChosenAdapter()) {
        source = QString::fromStdString(chosen->adapter.ipv4);
    }
    // A local copy held across the awaits: the text below must be built from the same list the
    // probes were started from.
    const QList<NodeAddress> nodes = parts_.nodes ? parts_.nodes() : HostRouteGuard::instance().nodeEndpoints();
    // All probes start at once (tasks run from their call) and are then awaited in order.
    std::vector<QCoro::Task<TcpProbeResult>> running;
    // This order fixes the result indexes: 0 and 1 are the resolvers, then each node adds two,
    // unbound first and bound second.
    running.push_back(tcpProbe(parts_.openResolver, 443));
    running.push_back(tcpProbe(parts_.dnsResolver, 53));
    for (const NodeAddress& node : nodes) {
        running.push_back(tcpProbe(node.address, static_cast<quint16>(node.port)));
        running.push_back(tcpProbe(node.address, static_cast<quint16>(node.port), source));
    }
    QStringList results;
    for (auto& task : running) results << (co_await task).text();
    QStringList nodeItems;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        // Node 0 has its results at 2 and 3, node 1 at 4 and 5.
        nodeItems << QStringLiteral("%1:%2 any=%3 bound=%4")
                         .arg(nodes[i].address)
                         .arg(nodes[i].port)
                         .arg(results[2 + 2 * i], results[3 + 2 * i]);
    }
    co_return QStringLiteral("probe(open443=%1,dns53=%2) nodes=[%3]")
        .arg(results[0], results[1], nodeItems.join(QStringLiteral("; ")));
}

QCoro::Task<QString> TunDiagnostics::directPathCheck() {
    const QString status = routing().statusLine();
    const std::optional<QString> host = routing().reachabilityHost();
    // Without active geo routing or a host to test there is no direct path to judge, so the streak
    // is cleared and the status stands alone.
    if (!status.startsWith(QLatin1String("geo=on")) || !host) {
        directFailures_ = 0;
        co_return status;
    }
    // The connector gets 5 s and the surrounding timeout 6 s, so the connector's own, more
    // detailed result can arrive first; the outer limit catches a probe that does not return in
    // time.
    auto connecting = connector().probe(*host, 443, kDirectConnectLimitMs);
    auto limited = withTimeout(std::move(connecting), kDirectCheckLimitMs);
    std::optional<TcpProbeResult> result;
    try {
        result = co_await limited;
    } catch (...) {
        result = TcpProbeResult{TcpProbeResult::Kind::fail, 0, QStringLiteral("probe failed")};
    }
    if (result && result->kind == TcpProbeResult::Kind::ok) {
        directFailures_ = 0;
        co_return status + QStringLiteral(" direct=ok %1ms").arg(result->elapsedMs);
    }
    // No result means the outer limit ran out; a failed result without error text falls back to
    // its general text.
    QString error = result ? result->error : QStringLiteral("timed out");
    if (error.isEmpty()) error = result ? result->text() : QStringLiteral("timed out");
    // Collapses line breaks and runs of spaces so that the sample stays on one log line; the
    // length is then capped at 60 characters.
    error = error.simplified();
    if (error.size() > 60) error = error.left(60);
    ++directFailures_;
    // From the second failure in a row on, each further one calls the pause again with the new
    // count. status was read before this call, so the returned text shows the state before the
    // pause.
    if (directFailures_ >= 2) routing().pauseForDeadDirectPath(directFailures_);
    co_return status + QStringLiteral(" direct=fail(%1) x%2").arg(error).arg(directFailures_);
}

}  // namespace vornak
