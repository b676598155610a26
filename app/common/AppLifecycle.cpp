#include "common/AppLifecycle.h"

#include "common/Clock.h"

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
    auto found = std::make_shared<std::optional<AppLifecycleState>>();
    auto done = std::make_shared<AsyncEvent>();
    // The listener goes with this frame on every way out.
    Subscription listening = subscribe([found, done](const AppLifecycleChange& change) {
        if (done->isSet() || change.current == AppLifecycleState::inactive) return;
        *found = change.current;
        done->set();
    });
    SingleShotTimer limit;
    limit.start(timeoutMs, [done] { done->set(); });
    co_await done->wait();
    co_return found->value_or(AppLifecycleState::inactive);
}

AppLifecycleState AppLifecycle::fromWindow(bool visible, bool minimised, bool focused) {
    if (!visible) return AppLifecycleState::hidden;
    if (minimised) return AppLifecycleState::paused;
    return focused ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

}  // namespace vornak
