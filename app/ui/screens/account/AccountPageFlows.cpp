#include "ui/screens/account/AccountPageFlows.h"

#include "backend/ApiClient.h"
#include "common/ToastService.h"
#include "connect/AccountDataCleaner.h"
#include "connect/HomeHooks.h"

namespace vornak {
namespace {

void notify(const AccountPageEnv& env, const QString& text) {
    if (env.pageAlive())
        env.pageToast(text);
    else
        env.appToast(text);
}

void go(const AccountPageEnv& env, const QString& route) {
    if (env.pageAlive())
        env.pageGo(route);
    else
        env.appGo(route);
}

void leaveForSignIn(const AccountPageEnv& env, bool cleaned) {
    if (!cleaned) notify(env, env.strings()->signOutWipeIncomplete());
    go(env, QStringLiteral("/login"));
}

}  // namespace

AccountPageEnv processAccountPageEnv() {
    AccountPageEnv env;
    env.deleteAccount = [] { return ApiClient::instance().deleteAccount(); };
    env.clearAppData = [] { return AccountDataCleaner::instance().clearAppData(); };
    env.endSession = [] { return endAccountSession(ApiClient::instance(), AccountDataCleaner::instance()); };
    env.appToast = [](const QString& text) { ToastService::instance().show(text); };
    env.appGo = [](const QString& route) { navigateApp(route); };
    return env;
}

QCoro::Task<> signOutFromAccountPage(AccountPageEnv env) {
    const auto strings = env.strings();
    auto asking = env.confirm(strings->signOutConfirmTitle(), strings->signOutWipeWarning(), strings->signOutShort());
    if (!co_await asking) co_return;
    auto ending = env.endSession();
    const bool cleaned = co_await ending;
    leaveForSignIn(env, cleaned);
}

QCoro::Task<> deleteAccountFromAccountPage(AccountPageEnv env) {
    const auto strings = env.strings();
    auto asking =
        env.confirm(strings->accountDeleteConfirmTitle(), strings->accountDeleteWarning(), strings->deleteAccountAction());
    if (!co_await asking) co_return;
    auto deleting = env.deleteAccount();
    if (!co_await deleting) {
        notify(env, env.strings()->accountDeleteFailed());
        co_return;
    }
    auto clearing = env.clearAppData();
    const bool cleaned = co_await clearing;
    leaveForSignIn(env, cleaned);
}

DevicesPageModel::DevicesPageModel(Fetch fetch) : fetch_(std::move(fetch)) {
    if (!fetch_) fetch_ = [] { return DevicesService::instance().fetchDevices(); };
}

QCoro::Task<> DevicesPageModel::load() {
    DevicesPageState loading = state_.value();
    loading.busy = !loading.info;
    loading.error = false;
    state_.set(loading);
    const auto alive = lifetime_.watch();
    auto fetching = fetch_();
    const std::optional<DevicesInfo> info = co_await fetching;
    if (!alive) co_return;
    DevicesPageState done = state_.value();
    done.busy = false;
    done.error = !info;
    if (info) done.info = info;
    state_.set(done);
}

}  // namespace vornak
