#include "ui/screens/account/AccountModel.h"

#include "common/Async.h"
#include "common/Clock.h"
#include "i18n/LanguageChanges.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/AccountTexts.h"
#include "ui/shell/Router.h"
#include "ui/shell/ToastHost.h"

namespace vornak {
namespace {

void go(const QString& path) {
    if (Router* router = appRouter()) router->go(path);
}
void push(const QString& path) {
    if (Router* router = appRouter()) router->push(path);
}

}  // namespace

AccountModel::AccountModel(QObject* parent) : QObject(parent) {
    const AccountServices& services = AccountServices::instance();
    if (services.watchSession) sessionWatch_ = services.watchSession([this] { refresh(); });
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &AccountModel::refresh);
    refresh();
}

AccountModel::~AccountModel() = default;

void AccountModel::refresh() {
    const AccountServices& services = AccountServices::instance();
    const auto strings = currentStrings();
    const std::optional<SessionData> session = services.session ? services.session() : std::nullopt;
    email_ = services.email ? services.email().trimmed() : QString();
    planText_ = planStatusText(accountPlan(session, clock().nowUtc(), *strings), *strings);
    devicesSubtitle_ = accountDevicesSubtitle(session, *strings);
    emit changed();
}

QString AccountModel::cardTitle() const { return email_.isEmpty() ? currentStrings()->accountTitle() : email_; }

QString AccountModel::emailRowTitle() const { return email_.isEmpty() ? QStringLiteral("—") : email_; }

QString AccountModel::cardAccessibleName() const {
    return currentStrings()->accountTitle() + QLatin1Char(' ') + cardTitle() + QStringLiteral(", ") + planText_;
}

void AccountModel::openAccount() const { push(QStringLiteral("/more/account")); }
void AccountModel::openPlan() const { go(QStringLiteral("/plan")); }
void AccountModel::openDevices() const { push(QStringLiteral("/devices")); }
void AccountModel::openPrivacy() const { push(QStringLiteral("/privacy")); }

void AccountModel::deleteAccount(QQuickItem* page) const {
    const AccountServices& services = AccountServices::instance();
    AccountPageEnv env = services.deletionEnv ? services.deletionEnv() : processAccountPageEnv();
    QPointer<QQuickItem> shown(page);
    env.pageAlive = [shown] { return !shown.isNull(); };
    auto confirm = services.confirm;
    env.confirm = [shown, confirm](QString title, QString body, QString label) -> QCoro::Task<bool> {
        if (!shown || !confirm) co_return false;
        co_return co_await confirm(shown.data(), title, body, label);
    };
    env.pageToast = [shown](const QString& text) {
        if (shown) showToast(shown.data(), text);
    };
    env.pageGo = [](const QString& route) { go(route); };
    detach(deleteAccountFromAccountPage(std::move(env)));
}

}  // namespace vornak
