#include "ui/screens/onboarding/SplashRouterGate.h"

#include "ui/screens/account/TvLinkHandler.h"
#include "ui/screens/onboarding/FirstRunPageModels.h"
#include "ui/screens/onboarding/SplashRules.h"

#include <algorithm>
#include <stdexcept>

namespace vornak {

SplashRouterGate::SplashRouterGate(QObject* parent) : QObject(parent) {}

SplashRouterGate::~SplashRouterGate() { close(); }

void SplashRouterGate::initRouter() {
    if (started_ || closed_) return;
    started_ = true;
    detach(choose());
}

QCoro::Task<> SplashRouterGate::choose() {
    auto alive = guard_.watch();
    // TV links opened from now on wait for the main screens.
    TvLinkHandler::instance().start();
    QString route;
    try {
        const auto& choose = FirstRunPageModels::instance().chooseLaunchRoute;
        if (!choose) throw std::runtime_error("no launch route");
        auto choosing = choose();
        route = co_await choosing;
    } catch (...) {
        // Whatever went wrong, the welcome screen works the next step out again.
        route = QStringLiteral("/welcome");
    }
    if (!alive) co_return;
    publish(route);
}

void SplashRouterGate::close() {
    closed_ = true;
    guard_.invalidate();
}

void SplashRouterGate::publish(const QString& path) {
    if (closed_ || path == path_) return;
    path_ = path;
    emit pathChanged();
    if (path_.isEmpty()) return;
    FirstRunPageModels::instance().go(path_);
}

SplashAnimation::SplashAnimation(QObject* parent)
    : QObject(parent),
      cycleMs_(kSplashCycleMs),
      startMs_(clock().monotonicMs()),
      darkTokens_(new TokensView(themeTokensFor(Brightness::dark), this)) {}

void SplashAnimation::setCycleMs(double ms) {
    if (ms == cycleMs_) return;
    cycleMs_ = ms;
    tick();
}

void SplashAnimation::setFrozenT(double t) {
    if (t == frozenT_) return;
    frozenT_ = t;
    tick();
}

void SplashAnimation::tick() {
    const double next = frozenT_ >= 0 ? std::min(frozenT_, 1.0)
                                      : splashCyclePosition(double(clock().monotonicMs() - startMs_), cycleMs_);
    t_ = next;
    emit changed();
}

QVariantList SplashAnimation::frameOpacities() const {
    QVariantList out;
    for (double o : splashFrameOpacities(t_)) out << o;
    return out;
}

QVariantList SplashAnimation::framesHeld() const {
    QVariantList out;
    for (int j = 0; j < kSplashFrameCount; ++j) out << splashFrameHeld(t_, j);
    return out;
}

double SplashAnimation::progress() const { return splashProgress(t_); }

double SplashAnimation::highlightAlignment() const { return plainSplashHighlightAlignment(t_); }

}  // namespace vornak
