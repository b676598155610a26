#pragma once
// The account page's two ways out of the account — signing out and deleting the account — and the
// devices page's load. They reach dialogs, toasts, navigation and the services through `env`
// values, so they run in tests without a window; the flows take their env by value and ask
// `pageAlive` after every wait, so a page closed meanwhile is never touched.
#include "backend/DevicesService.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "i18n/UiStrings.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

struct AccountPageEnv {
    // The page is still shown (its toast and navigator are usable).
    std::function<bool()> pageAlive = [] { return false; };
    // True only when the person confirmed.
    std::function<QCoro::Task<bool>(QString title, QString body, QString confirmLabel)> confirm;
    // The backend deletes the account; true when it confirmed (the session is then reset).
    std::function<QCoro::Task<bool>()> deleteAccount;
    // The clean-up of the account's local data; false when something stayed.
    std::function<QCoro::Task<bool>()> clearAppData;
    // The session reset and then the clean-up (the sign-out).
    std::function<QCoro::Task<bool>()> endSession;
    std::function<void(const QString& text)> pageToast = [](const QString&) {};
    std::function<void(const QString& text)> appToast = [](const QString&) {};
    std::function<void(const QString& route)> pageGo = [](const QString&) {};
    std::function<void(const QString& route)> appGo = [](const QString&) {};
    std::function<std::shared_ptr<const UiStrings>()> strings = [] { return currentStrings(); };
};

// The services, the app-wide toast and the app's router; the page fills its own parts.
AccountPageEnv processAccountPageEnv();

// After the confirmation: sign-out (session reset, then the clean-up), a notice when the clean-up
// was incomplete, then the sign-in page.
QCoro::Task<> signOutFromAccountPage(AccountPageEnv env);
// After the confirmation: the deletion; on success as the sign-out, else a notice and the page stays.
QCoro::Task<> deleteAccountFromAccountPage(AccountPageEnv env);

struct DevicesPageState {
    bool busy = false;
    bool error = false;
    std::optional<DevicesInfo> info;  // the last list read; an error keeps it
    bool operator==(const DevicesPageState&) const = default;
};

class DevicesPageModel {
public:
    using Fetch = std::function<QCoro::Task<std::optional<DevicesInfo>>()>;
    // `fetch` none: the process's devices service.
    explicit DevicesPageModel(Fetch fetch = {});

    const DevicesPageState& state() const { return state_.value(); }
    [[nodiscard]] Subscription subscribe(std::function<void(const DevicesPageState&)> listener) {
        return state_.subscribe(std::move(listener));
    }
    // Busy only while no list is shown yet; the error flag cleared for the new try.
    QCoro::Task<> load();

private:
    Fetch fetch_;
    ObservableValue<DevicesPageState> state_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
