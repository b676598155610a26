#include "entry/ui/ShellUiHost.h"

#include "common/Async.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeHooks.h"
#include "connect/HomeServicePorts.h"
#include "connect/AppStateStore.h"
#include "connect/UpdateBanner.h"
#include "connect/UpdateService.h"
#include "entry/ServiceStartList.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ScreenRoutes.h"
#include "entry/ui/PlanScreensWiring.h"
#include "entry/ui/ShellHome.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"
#include "ui/screens/account/ReferralModels.h"
#include "ui/screens/home/NoticePorts.h"
#include "ui/screens/home/HomeVisibilityReporter.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/ConfirmDialog.h"
#include "ui/shell/MeteredModeSheets.h"
#include "ui/shell/OpenPageCounters.h"
#include "ui/shell/Overlays.h"
#include "ui/shell/Router.h"
#include "ui/shell/ScreenOpening.h"
#include "ui/shell/ToastHost.h"
#include "ui/shell/UrlLauncher.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {

// The controller listens to ToastService itself and passes its texts here; showing them through
// that service again would feed them back to the controller without end.
void ShellUiHost::showToast(const QString& text, std::optional<double> lift) {
    if (!shell_) return;
    if (!vornak::showToast(shell_, text, lift)) appLog(QStringLiteral("toast without a toast layer: ") + text);
}

void ShellUiHost::showActionToast(const QString& text, const QString& actionLabel, std::function<void()> action,
                                  std::optional<double> lift) {
    if (!shell_) return;
    if (!vornak::showToast(shell_, text, lift, actionLabel, std::move(action)))
        appLog(QStringLiteral("toast without a toast layer: ") + text);
}

QCoro::Task<bool> ShellUiHost::confirm(QString title, QString body, QString action) {
    if (!shell_) co_return false;
    try {
        auto asking = showConfirmDialog(shell_, title, body, action);
        co_return co_await asking;
    } catch (const std::exception& e) {
        appLog(QStringLiteral("confirmation declined, the dialog did not open: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

namespace {

// The home update card's services: the offered update of the app state and the update service's
// verified install; the links keep the card's own https-only opening.
class UpdateCardServices final : public UpdateCardPort {
public:
    std::optional<AppUpdateInfo> offeredUpdate() const override {
        return AppStateStore::instance().state().availableUpdate;
    }
    QCoro::Task<AppUpdateInstallResult> installUpdate(AppUpdateInfo info, Progress onProgress) override {
        co_return co_await UpdateService::instance().installUpdate(std::move(info), std::move(onProgress));
    }
};
QCoro::Task<> showAlwaysOnSheet(QQuickItem* shell) {
    ContentBuilder builder = [](QQuickItem* area) -> QQuickItem* {
        QQmlEngine* engine = qmlEngine(area);
        if (!engine) throw std::logic_error("the sheet needs the interface's engine");
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/AlwaysOnVpnSheet.qml")));
        QObject* made = component.create(engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(made);
        if (!item) {
            delete made;
            throw std::runtime_error(component.errorString().toStdString());
        }
        return item;
    };
    try {
        auto shown = showAppSheet(shell, std::move(builder));
        co_await shown;
    } catch (const std::exception& e) {
        appLog(QStringLiteral("the always-on sheet did not open: ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

void ShellUiHost::openAlwaysOnSheet() {
    if (shell_) detach(showAlwaysOnSheet(shell_));
}

void ShellUiHost::openAppSettings() { navigateApp(QStringLiteral("/settings")); }

namespace {

const QString kModePrefix = QStringLiteral("режим для мобильной сети: ");

QCoro::Task<> switchOnFromSheet(QPointer<HomeController> controller) {
    if (!controller) co_return;
    auto entering = controller->hooks().enterMeteredMode(*controller, MeteredEnableSource::info);
    (void)co_await entering;
}

}  // namespace

QCoro::Task<LimitOfferAnswer> ShellUiHost::askLimitOffer() {
    const LimitOfferContent content = limitOfferContent();
    if (!shell_) co_return LimitOfferAnswer::notNow;
    if (!content) {
        appLog(kModePrefix + QStringLiteral("лист «Лимит» не подключён — ответ «Не сейчас»"));
        co_return LimitOfferAnswer::notNow;
    }
    ContentBuilder builder = [content](QQuickItem* area) {
        QPointer<QQuickItem> inside(area);
        return content(area, [inside](LimitOfferAnswer answer) {
            if (inside) Navigator::closeEntry(inside, QVariant::fromValue(static_cast<int>(answer)));
        });
    };
    try {
        auto shown = showAppSheet(shell_, std::move(builder));
        const Navigator::Result result = co_await shown;
        // Swiped away, closed by Escape or by a tap beside it: «Не сейчас».
        if (result && result->typeId() == QMetaType::Int)
            for (const auto& member : EnumTraits<LimitOfferAnswer>::members)
                if (static_cast<int>(member.value) == result->toInt()) co_return member.value;
    } catch (const std::exception& e) {
        appLog(kModePrefix + QStringLiteral("лист «Лимит» не открылся (") + QString::fromUtf8(e.what()) +
               QLatin1Char(')'));
    }
    co_return LimitOfferAnswer::notNow;
}

QCoro::Task<std::optional<bool>> showMeteredInfoSheetOver(QQuickItem* context, bool answerOnly, bool offerEnable,
                                                           QPointer<HomeController> controller) {
    if (!context) co_return std::nullopt;
    // Not stacked on a screen that explains the same.
    if (!mayOpenPage(OpenPageKind::meteredInfoSheet)) co_return std::nullopt;
    const MeteredInfoContent content = meteredInfoContent();
    if (!content) {
        appLog(kModePrefix + QStringLiteral("лист «Что это?» не подключён — не показан"));
        co_return std::nullopt;
    }
    Preferences* prefs =
        controller && controller->parts().prefs ? controller->parts().prefs : &Preferences::instance();
    (void)prefs->write(prefkeys::vnMeteredInfoSeen, true);
    ContentBuilder builder = [content, controller, answerOnly, offerEnable](QQuickItem* area) {
        QPointer<QQuickItem> inside(area);
        MeteredInfoActions actions;
        actions.offerEnable = offerEnable;
        actions.close = [inside] {
            if (inside) Navigator::closeEntry(inside);
        };
        // Asked from the Limit offer, the sheet only answers; the offer switches the mode on itself.
        if (controller && answerOnly)
            actions.switchOn = [inside] {
                if (inside) Navigator::closeEntry(inside, true);
            };
        else if (controller)
            actions.switchOn = [controller] { detach(switchOnFromSheet(controller)); };
        return content(area, std::move(actions));
    };
    try {
        const OpenPageGuard open(OpenPageKind::meteredInfoSheet);
        auto shown = showAppSheet(context, std::move(builder), true);
        const Navigator::Result result = co_await shown;
        if (result && result->typeId() == QMetaType::Bool) co_return result->toBool();
    } catch (const std::exception& e) {
        appLog(kModePrefix + QStringLiteral("лист «Что это?» не открылся (") + QString::fromUtf8(e.what()) +
               QLatin1Char(')'));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ShellUiHost::showMeteredInfoSheet(bool fromOffer) {
    if (!shell_) co_return std::nullopt;
    co_return co_await showMeteredInfoSheetOver(shell_, fromOffer, true, controller_);
}

QCoro::Task<> ShellUiHost::showTrialOfferSheet(TrialOffer offer) {
    if (!shell_) co_return;
    QPointer<QQuickItem> shell = shell_;
    const bool keep = co_await showTrialOfferSheetOver(shell_, std::move(offer));
    // The paywall follows only while the home page is still there.
    if (keep && shell) co_await openPaywall();
}

void ShellUiHost::openNetCheck() {
    Router* router = appRouter();
    if (!shell_ || !router || !controller_) return;
    router->push(QStringLiteral("/net-check"), QVariant::fromValue<QObject*>(controller_.data()));
}

void ShellUiHost::openTopUpSheet(bool enableAfterPurchase) {
    if (ScreenRoutes* routes = currentScreenRoutes()) routes->openTopUpSheet(enableAfterPurchase);
}

void ShellUiHost::goHome() {
    Router* router = appRouter();
    if (!shell_ || !router) return;
    router->closeAllSheets(shell_);
    router->go(QStringLiteral("/home"));
}
QCoro::Task<> ShellUiHost::openPageUntilBack(QString route) {
    auto* table = dynamic_cast<RouteTable*>(appRouter());
    if (!shell_ || !table) co_return;
    auto opening = table->pushUntilPopped(std::move(route));
    co_await opening;
}

bool ShellUiHost::openScreenByName(const QString& name) {
    const ScreenOpeningHook& open = screenOpeningHook();
    return shell_ && open && open(name);
}

bool ShellUiHost::openExternal(const QString& address) { return UrlLauncher::instance().openExternal(address); }

void installShellHomeController(HomePartsMaker makeParts) {
    // The first-run tip's home-visible flag follows the page the person sees.
    static Subscription homeVisible = homePageVisible().subscribe(
        [](const bool& visible) { FirstRunTip::instance().homeVisible().setIfChanged(visible); });
    FirstRunTip::instance().homeVisible().setIfChanged(homePageVisible().value());

    installUpdateOpener(
        [](const QUrl& url) { return UrlLauncher::instance().openExternal(url.toString(QUrl::FullyEncoded)); });
    static UpdateCardServices updateCardServices;
    UpdateCardPort::setInstance(&updateCardServices);
    HomeHooks hooks = homeHooks();
    hooks.initHomeServices = [](HomeController& controller) {
        // The shortcut step needs the shell's context; the controller lives exactly as long as it.
        QPointer<HomeController> alive(&controller);
        ServiceStartList::instance().setHomeMounted([alive] { return alive && !alive->disposed(); });
        detach(ServiceStartList::instance().startServicesOnce());
    };
    // The invite to enter a friend's code opens the code sheet over the shell the controller lives in.
    hooks.showReferralSheet = [](HomeController& controller) -> QCoro::Task<bool> {
        QPointer<QQuickItem> shell = qobject_cast<QQuickItem*>(controller.parent());
        if (!shell) co_return false;
        co_return co_await showReferralSheet(shell.data());
    };
    installHomeHooks(std::move(hooks));

    setHomeControllerFactory([makeParts = std::move(makeParts)](QQuickItem* shell) -> QObject* {
        auto* host = new ShellUiHost(shell);
        // Parented at birth: its start order runs inside the constructor and must see the shell.
        auto* controller = new HomeController(makeParts(*host), shell);
        // Destroyed after the controller's own destructor has disposed it.
        host->setParent(controller);
        host->setController(controller);
        return controller;
    });
}

}  // namespace vornak
