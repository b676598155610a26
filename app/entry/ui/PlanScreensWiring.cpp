#include "entry/ui/PlanScreensWiring.h"

#include "common/Async.h"
#include "connect/HomeController.h"
#include "entry/ui/RepairSheetWiring.h"
#include "entry/ui/ShellUiHost.h"
#include "entry/ui/TopUpSheetHost.h"
#include "log/AppLog.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/screens/plan/PlanSheetModels.h"
#include "ui/shell/MeteredModeSheets.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Overlays.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {
namespace {

// A screens-module document made with `model` as its `sheet`; throws when it does not load (the
// sheet then does not open).
QQuickItem* sheetWithModel(QQuickItem* area, const char* document, QObject* model) {
    QQmlEngine* engine = area ? qmlEngine(area) : nullptr;
    if (!engine) {
        delete model;
        throw std::logic_error("the sheet needs the interface's engine");
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/") + QLatin1String(document)));
    QObject* made = component.createWithInitialProperties({{QStringLiteral("sheet"), QVariant::fromValue(model)}},
                                                          engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        delete made;
        delete model;
        throw std::runtime_error(component.errorString().toStdString());
    }
    model->setParent(item);
    return item;
}

QQuickItem* screenItem(QQmlEngine* engine, const QString& type, const RoutePage& page, QObject* owner) {
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/") + type + QStringLiteral(".qml")));
    QObject* made = component.create(engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        delete made;
        qWarning("%s: %s", qPrintable(type), qPrintable(component.errorString()));
        return nullptr;
    }
    item->setParent(owner);
    // A routed page goes by its screen's name; a tab root keeps its page's own.
    if (page.screen != QLatin1String("TabRoot")) item->setObjectName(page.screen);
    return item;
}

}  // namespace

HomeController* homeControllerAbove(QQuickItem* item) {
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (auto* controller = at->findChild<HomeController*>(QString(), Qt::FindDirectChildrenOnly)) return controller;
    return nullptr;
}

QQuickItem* planPage(QQmlEngine* engine, const RoutePage& page, QObject* owner) {
    if (!engine) return nullptr;
    if (page.screen == QLatin1String("TabRoot") && page.tab == 2)
        return screenItem(engine, QStringLiteral("PlanScreen"), page, owner);
    if (page.screen == QLatin1String("PaywallScreen")) return screenItem(engine, page.screen, page, owner);
    return nullptr;
}

QCoro::Task<bool> showTrialOfferSheetOver(QQuickItem* context, TrialOffer offer) {
    if (!context) co_return false;
    ContentBuilder builder = [offer](QQuickItem* area) {
        auto* model = new TrialOfferSheetModel;
        model->setOffer(offer);
        return sheetWithModel(area, "TrialOfferSheet.qml", model);
    };
    try {
        auto shown = showAppSheet(context, std::move(builder));
        const Navigator::Result result = co_await shown;
        co_return result && result->typeId() == QMetaType::Bool && result->toBool();
    } catch (const std::exception& e) {
        appLog(QStringLiteral("предложение после первой сессии: лист не открылся (") + QString::fromUtf8(e.what()) +
               QLatin1Char(')'));
    }
    co_return false;
}

void installPlanScreens() {
    PlanServices& services = PlanServices::instance();
    // The plan tab explains the mobile network mode without offering to switch it on, for the
    // controller of its shell when there is one.
    services.openMeteredInfo = [](QQuickItem* context) {
        if (!context) return;
        QPointer<HomeController> controller = homeControllerAbove(context);
        detach(showMeteredInfoSheetOver(context, false, false, controller));
    };
    setPaywallOpener([] { detach(openPaywall()); });

    registerMeteredInfoContent([](QQuickItem* area, MeteredInfoActions actions) {
        auto* model = new LimitInfoSheetModel;
        model->setActions(std::move(actions));
        return sheetWithModel(area, "LimitInfoSheet.qml", model);
    });
    setTopUpSheetContent([](TopUpSheetRequest request) -> ContentBuilder {
        return [request](QQuickItem* area) {
            auto* model = new TopUpSheetModel;
            model->setRequest(request);
            return sheetWithModel(area, "TopUpSheet.qml", model);
        };
    });
}

}  // namespace vornak
