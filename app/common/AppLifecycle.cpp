#include "common/AppLifecycle.h"

namespace vornak {

AppLifecycle& AppLifecycle::instance() {
    static AppLifecycle lifecycle;
    return lifecycle;
}

bool AppLifecycle::inForeground() const {
    return state_ == AppLifecycleState::unknown || state_ == AppLifecycleState::resumed ||
           state_ == AppLifecycleState::inactive;
}

Subscription AppLifecycle::subscribe(std::function<void(const AppLifecycleChange&)> listener) {
    auto inner = std::make_shared<Subscription>(changes_.subscribe(std::move(listener)));
    ++*listeners_;
    return Subscription([inner, count = listeners_] {
        inner->reset();
        --*count;
    });
}

void AppLifecycle::report(AppLifecycleState state) {
    if (state == state_) return;
    const AppLifecycleChange change{state_, state};
    state_ = state;
    changes_.publish(change);
}

QCoro::Task<AppLifecycleState> AppLifecycle::awaitActive(qint64 timeoutMs) {
    if (state_ != AppLifecycleState::inactive) co_return state_;
    auto waiting = changes_.next([](const AppLifecycleChange& c) { return c.current != AppLifecycleState::inactive; },
                                 timeoutMs);
    const std::optional<AppLifecycleChange> change = co_await waiting;
    co_return change ? change->current : AppLifecycleState::inactive;
}

AppLifecycleState AppLifecycle::fromWindow(bool visible, bool minimised, bool focused) {
    if (!visible) return AppLifecycleState::hidden;
    if (minimised) return AppLifecycleState::paused;
    return focused ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

}  // namespace vornak
