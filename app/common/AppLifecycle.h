#pragma once
// The application's lifecycle as one process-wide value with a stream of its changes. The
// composition root feeds it from the application state and the main window: hidden = in the tray,
// paused = minimised, inactive = shown without focus, resumed = shown with focus. Services read it
// instead of asking the window, so they run the same way in tests and without a window.
#include "common/EnumTraits.h"
#include "common/Observable.h"

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class AppLifecycleState { unknown, resumed, inactive, hidden, paused };
VORNAK_ENUM_TRAITS(AppLifecycleState, {E::unknown, "unknown", "unknown"}, {E::resumed, "resumed", "resumed"},
                   {E::inactive, "inactive", "inactive"}, {E::hidden, "hidden", "hidden"},
                   {E::paused, "paused", "paused"})

struct AppLifecycleChange {
    AppLifecycleState previous = AppLifecycleState::unknown;
    AppLifecycleState current = AppLifecycleState::unknown;
    // The app left the screen: to the tray or minimised.
    bool leftScreen() const {
        return (current == AppLifecycleState::hidden || current == AppLifecycleState::paused) && current != previous;
    }
    // The app came back on screen from the tray or from being minimised.
    bool shown() const {
        return (previous == AppLifecycleState::hidden || previous == AppLifecycleState::paused) &&
               (current == AppLifecycleState::resumed || current == AppLifecycleState::inactive);
    }
    bool operator==(const AppLifecycleChange&) const = default;
};

class AppLifecycle {
public:
    static AppLifecycle& instance();

    AppLifecycleState state() const { return state_; }
    // Unknown counts as in the foreground: before the window reports, nothing is known to hide it.
    bool inForeground() const;
    // Shown with focus: the person is looking at the app.
    bool inFront() const { return state_ == AppLifecycleState::resumed; }

    // A new state; listeners hear only real changes.
    void report(AppLifecycleState state);
    [[nodiscard]] Subscription subscribe(std::function<void(const AppLifecycleChange&)> listener);
    int listenerCount() const { return *listeners_; }

    // The current state once it is no longer inactive; inactive when no other state comes within
    // `timeoutMs` of clock time.
    QCoro::Task<AppLifecycleState> awaitActive(qint64 timeoutMs = 120000);

    // The state the window's facts mean.
    static AppLifecycleState fromWindow(bool visible, bool minimised, bool focused);

private:
    AppLifecycleState state_ = AppLifecycleState::unknown;
    EventStream<AppLifecycleChange> changes_;
    std::shared_ptr<int> listeners_ = std::make_shared<int>(0);
};

}  // namespace vornak
