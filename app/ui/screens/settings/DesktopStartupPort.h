#pragma once
// What the desktop start-up page needs of the start-up state holder, which lives with the start-up
// service in the composition root: the published record, the two changes and the close. The root
// installs the factory; tests hand the page their own port.
#include "common/Observable.h"

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class LaunchAtLoginShown { disabled, enabled, error, requiresApproval, unavailable };

struct DesktopStartupView {
    LaunchAtLoginShown launchAtLogin = LaunchAtLoginShown::unavailable;
    bool startHidden = false;
    bool loading = true;
    bool updating = false;
    bool operator==(const DesktopStartupView&) const = default;
};

class DesktopStartupPort {
public:
    virtual ~DesktopStartupPort() = default;
    virtual DesktopStartupView view() const = 0;
    // Called after each published record.
    [[nodiscard]] virtual Subscription listen(std::function<void()> listener) = 0;
    // True when the change failed while the holder was open (the page then shows its toast).
    virtual QCoro::Task<bool> setLaunchAtLogin(bool enabled) = 0;
    virtual QCoro::Task<> setStartHidden(bool hidden) = 0;
    // After this nothing more is published.
    virtual void close() = 0;

    // The composition root's maker of a fresh holder (loading at once); empty: the page has none.
    static std::function<std::unique_ptr<DesktopStartupPort>()>& factory();
};

}  // namespace vornak
