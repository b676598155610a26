#include "entry/RecordingStandIns.h"

#ifdef VORNAK_TEST_BUILD

#include <cstdio>
#include <stdexcept>

namespace vornak {

void echoStandIn(const QString& line) {
    std::fprintf(stdout, "stand-in: %s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

RecordingLaunchAtLogin::RecordingLaunchAtLogin(LaunchAtLoginResult answer, bool throws, bool echo)
    : answer_(std::move(answer)), throws_(throws), echo_(echo) {}

QCoro::Task<LaunchAtLoginResult> RecordingLaunchAtLogin::answer(QString call) {
    *calls << call;
    if (echo_) echoStandIn(call);
    if (throws_) throw std::runtime_error("launch at login stand-in failed");
    co_return answer_;
}

QCoro::Task<LaunchAtLoginResult> RecordingLaunchAtLogin::readLaunchAtLogin() {
    return answer(QStringLiteral("readLaunchAtLogin()"));
}

QCoro::Task<LaunchAtLoginResult> RecordingLaunchAtLogin::setLaunchAtLogin(bool enabled) {
    return answer(QStringLiteral("setLaunchAtLogin(%1)").arg(enabled ? "true" : "false"));
}

std::unique_ptr<LaunchAtLoginControl> launchAtLoginStandInFromEnvironment() {
    const QString v = qEnvironmentVariable("VORNAK_STANDIN_AUTOSTART").trimmed();
    if (v.isEmpty()) return nullptr;
    if (v == QLatin1String("throw")) return std::make_unique<RecordingLaunchAtLogin>(LaunchAtLoginResult{}, true, true);
    for (const auto state : {LaunchAtLoginState::disabled, LaunchAtLoginState::enabled, LaunchAtLoginState::error,
                             LaunchAtLoginState::requiresApproval, LaunchAtLoginState::unavailable}) {
        if (toString(state) == QStringLiteral("LaunchAtLoginState.") + v) {
            return std::make_unique<RecordingLaunchAtLogin>(LaunchAtLoginResult{state, std::nullopt}, false, true);
        }
    }
    return nullptr;
}

}  // namespace vornak

#endif
