#pragma once
// The recording stand-in for launch at login: it remembers every call, answers as told, and can
// print each call on standard output for scripted checks of the program's installer mode. Test
// builds only (VORNAK_TEST_BUILD): a release program must not let its environment swap the real
// start at login for it.
//
// Environment (read by makeLaunchAtLoginControl):
//   VORNAK_STANDIN_AUTOSTART = enabled | disabled | error | throw
//       the launch-at-login stand-in answers with that state (throw: the call fails).
// Each call is printed as "stand-in: <call>".
#ifdef VORNAK_TEST_BUILD

#include "entry/StartupSeams.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace vornak {

class RecordingLaunchAtLogin final : public LaunchAtLoginControl {
public:
    explicit RecordingLaunchAtLogin(LaunchAtLoginResult answer = {LaunchAtLoginState::enabled, std::nullopt},
                                    bool throws = false, bool echo = false);
    QCoro::Task<LaunchAtLoginResult> readLaunchAtLogin() override;
    QCoro::Task<LaunchAtLoginResult> setLaunchAtLogin(bool enabled) override;

    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();

private:
    QCoro::Task<LaunchAtLoginResult> answer(QString call);
    LaunchAtLoginResult answer_;
    bool throws_;
    bool echo_;
};

// The stand-in the environment asks for, or nothing.
std::unique_ptr<LaunchAtLoginControl> launchAtLoginStandInFromEnvironment();

// Prints what a stand-in did as "stand-in: <line>" on standard output, for scripted checks.
void echoStandIn(const QString& line);

}  // namespace vornak

#endif
