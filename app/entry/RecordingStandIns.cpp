#include "entry/RecordingStandIns.h"

#include <cstdio>
#include <stdexcept>

namespace vornak {
namespace {
void echoCall(const QString& call) {
    std::fprintf(stdout, "stand-in: %s\n", call.toUtf8().constData());
    std::fflush(stdout);
}
}  // namespace

RecordingLaunchAtLogin::RecordingLaunchAtLogin(QString answer, bool throws, bool echo)
    : answer_(std::move(answer)), throws_(throws), echo_(echo) {}

QCoro::Task<QString> RecordingLaunchAtLogin::setLaunchAtLogin(bool enabled) {
    const QString call = QStringLiteral("setLaunchAtLogin(%1)").arg(enabled ? "true" : "false");
    *calls << call;
    if (echo_) echoCall(call);
    if (throws_) throw std::runtime_error("launch at login stand-in failed");
    co_return answer_;
}

RecordingNetworkCleanup::RecordingNetworkCleanup(QSet<QString> failing, QSet<QString> throwing, bool echo)
    : failing_(std::move(failing)), throwing_(std::move(throwing)), echo_(echo) {}

QCoro::Task<Status> RecordingNetworkCleanup::step(QString name, QString call) {
    *calls << call;
    if (echo_) echoCall(call);
    if (throwing_.contains(name)) throw std::runtime_error((call + " stand-in threw").toStdString());
    if (failing_.contains(name)) co_return failure(call + QStringLiteral(" stand-in failed"));
    co_return Status{};
}

QCoro::Task<Status> RecordingNetworkCleanup::cleanupStaleCore() {
    return step(QStringLiteral("stale"), QStringLiteral("cleanupStaleCore"));
}
QCoro::Task<Status> RecordingNetworkCleanup::removeHostRoutes() {
    return step(QStringLiteral("routes"), QStringLiteral("HostRouteGuard.removeAll"));
}
QCoro::Task<Status> RecordingNetworkCleanup::restoreDnsPolicy() {
    return step(QStringLiteral("dns"), QStringLiteral("DnsPolicyGuard.restore"));
}

std::unique_ptr<LaunchAtLoginControl> launchAtLoginStandInFromEnvironment() {
    const QString v = qEnvironmentVariable("VORNAK_STANDIN_AUTOSTART").trimmed();
    if (v.isEmpty()) return nullptr;
    if (v == QLatin1String("throw")) return std::make_unique<RecordingLaunchAtLogin>(QString(), true, true);
    return std::make_unique<RecordingLaunchAtLogin>(v, false, true);
}

std::unique_ptr<NetworkCleanupSteps> networkCleanupStandInFromEnvironment() {
    const QString v = qEnvironmentVariable("VORNAK_STANDIN_GUARDS").trimmed();
    if (v.isEmpty()) return nullptr;
    QSet<QString> failing, throwing;
    for (const QString& item : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        if (t.startsWith(QLatin1String("fail-"))) failing.insert(t.mid(5));
        if (t.startsWith(QLatin1String("throw-"))) throwing.insert(t.mid(6));
    }
    return std::make_unique<RecordingNetworkCleanup>(failing, throwing, true);
}

}  // namespace vornak
