#include "connect/FirstRunTip.h"

#include "storage/Preferences.h"

namespace vornak {

HintDecision decideHint(const HintFacts& f) {
    if (f.onboardingPassed || f.tipShown || !f.tunnelVerified || !f.appInForeground) return HintDecision::drop;
    if (f.homeVisible && !f.homeCovered) return HintDecision::show;
    return HintDecision::later;
}

QString firstRunConnectSkipText(FirstRunConnectSkip skip) {
    switch (skip) {
        case FirstRunConnectSkip::background:
            return QStringLiteral("приложение не на экране");
        case FirstRunConnectSkip::noEntry:
            return QStringLiteral("вход не выбран");
        case FirstRunConnectSkip::noAccess:
            return QStringLiteral("панель сняла доступ");
        case FirstRunConnectSkip::foreignVpn:
            return QStringLiteral("поднят VPN другого приложения");
        case FirstRunConnectSkip::busy:
            return QStringLiteral("VPN уже поднят или занят");
    }
    return {};
}

std::optional<FirstRunConnectSkip> firstRunConnectSkip(const FirstRunFacts& f) {
    if (!f.controllerActive || !f.resumed) return FirstRunConnectSkip::background;
    if (!f.entryPicked && !f.entrySelected) return FirstRunConnectSkip::noEntry;
    if (f.accessDenied) return FirstRunConnectSkip::noAccess;
    if (f.foreignVpn) return FirstRunConnectSkip::foreignVpn;
    if (f.busy) return FirstRunConnectSkip::busy;
    return std::nullopt;
}

FirstRunTip& FirstRunTip::instance() {
    static FirstRunTip tip;
    return tip;
}

void FirstRunTip::markShown(const std::function<void(const QString&)>& log) {
    if (showing_.value()) return;
    if (!closed_ || closed_->isSet()) closed_ = std::make_shared<AsyncEvent>();
    if (log) log(QStringLiteral("подсказка первого запуска: показана"));
    showing_.set(true);
}

void FirstRunTip::close(Preferences& prefs, const std::function<void(const QString&)>& log) {
    if (!showing_.value()) return;
    if (log) log(QStringLiteral("подсказка первого запуска: закрыта"));
    (void)prefs.write(prefkeys::vnOnboardingPassed, true);
    auto done = closed_;
    showing_.set(false);
    if (done) done->set();
}

QCoro::Task<> FirstRunTip::closed() {
    if (!showing_.value() || !closed_) co_return;
    auto done = closed_;
    co_await done->wait();
}

}  // namespace vornak
