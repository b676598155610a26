#pragma once
// Recording stand-ins for the start-up seams: they remember every call, answer as told, and can
// print each call on standard output for scripted checks of the program's special modes.
//
// Environment (read by makeLaunchAtLoginControl / makeNetworkCleanupSteps):
//   VORNAK_STANDIN_AUTOSTART = enabled | disabled | error | throw
//       the launch-at-login stand-in answers with that state (throw: the call fails).
//   VORNAK_STANDIN_GUARDS = record[,fail-stale][,fail-routes][,fail-dns][,throw-routes]...
//       the network clean-up stand-in; the named steps fail (throw-*: by an exception).
// Each call is printed as "stand-in: <call>".
#include "entry/StartupSeams.h"

#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

namespace vornak {

class RecordingLaunchAtLogin final : public LaunchAtLoginControl {
public:
    explicit RecordingLaunchAtLogin(QString answer = QStringLiteral("enabled"), bool throws = false, bool echo = false);
    QCoro::Task<QString> setLaunchAtLogin(bool enabled) override;

    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();

private:
    QString answer_;
    bool throws_;
    bool echo_;
};

class RecordingNetworkCleanup final : public NetworkCleanupSteps {
public:
    // `failing` and `throwing` name steps: "stale", "routes", "dns".
    explicit RecordingNetworkCleanup(QSet<QString> failing = {}, QSet<QString> throwing = {}, bool echo = false);
    QCoro::Task<Status> cleanupStaleCore() override;
    QCoro::Task<Status> removeHostRoutes() override;
    QCoro::Task<Status> restoreDnsPolicy() override;

    // Shared so a test keeps the record after handing the stand-in over.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();

private:
    QCoro::Task<Status> step(QString step, QString call);
    QSet<QString> failing_;
    QSet<QString> throwing_;
    bool echo_;
};

// The stand-ins the environment asks for, or nothing.
std::unique_ptr<LaunchAtLoginControl> launchAtLoginStandInFromEnvironment();
std::unique_ptr<NetworkCleanupSteps> networkCleanupStandInFromEnvironment();

}  // namespace vornak
