#include "entry/ui/NetCheckPage.h"

#include "common/Async.h"
#include "connect/HomeController.h"
#include "connect/NetCheckState.h"
#include "entry/ui/ScreenRoutes.h"
#include "entry/ui/ShellUiHost.h"
#include "connect/HomePorts.h"
#include "log/AppLog.h"
#include "servers/TrafficQuota.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/screens/onboarding/NetCheckPageModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/UrlLauncher.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace vornak {

ScreenRoutes* currentScreenRoutes();

QQuickItem* netCheckPage(QQmlEngine* engine, const RoutePage& page, QObject* owner, QQuickItem* shell) {
    if (!engine || page.screen != QLatin1String("NetCheckScreen")) return nullptr;
    CountryListController* controller = countryListControllerOf(page.extra);
    if (!controller) return nullptr;

    auto item = std::make_shared<QPointer<QQuickItem>>();
    NetCheckPageModel::Links links;
    links.closePage = [item] {
        if (*item) Navigator::closeEntry(*item);
    };
    links.openUrl = [](const QString& address) { return UrlLauncher::instance().openExternal(address); };
    links.openTopUp = [] {
        if (ScreenRoutes* routes = currentScreenRoutes()) routes->openTopUpSheet(true);
    };
    QPointer<QQuickItem> at(shell);
    // The restricted view explains the mode without offering to switch it on.
    links.openMeteredInfo = [at] {
        if (!at) return;
        QPointer<HomeController> home = at->findChild<HomeController*>();
        detach(showMeteredInfoSheetOver(at, false, false, home));
    };
    links.markDone = [] { NetCheckState::instance().setNow(); };
    links.quota = [] { return quotaStateToVariant(TrafficQuota::instance().value()); };
    links.watchQuota = [](std::function<void()> changed) -> std::shared_ptr<void> {
        auto sub = std::make_shared<Subscription>(
            TrafficQuota::instance().subscribe([changed](const TrafficQuotaState&) { changed(); }));
        return sub;
    };
    auto* model = new NetCheckPageModel(*controller, std::move(links));

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/NetCheckScreen.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model))}}, engine->rootContext());
    auto* created = qobject_cast<QQuickItem*>(made);
    if (!created) {
        delete made;
        delete model;
        qWarning("NetCheckScreen: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    model->setParent(created);
    created->setParent(owner);
    created->setObjectName(page.screen);
    *item = created;
    return created;
}

}  // namespace vornak
