#include "ui/screens/home/RepairSheetHost.h"

#include "connect/HomeController.h"
#include "health/repair/HomeRepair.h"
#include "health/repair/TunnelHealth.h"
#include "log/AppLog.h"
#include "ui/screens/home/HomeRepairSheet.h"
#include "ui/screens/home/RepairPanelModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Overlays.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <stdexcept>

namespace vornak {

QCoro::Task<> openRepairSheet(QQuickItem* context, HomeController& controller, RepairSheetLinks links) {
    std::shared_ptr<RepairProgressSlot> slot = controller.healthSlots().repairProgress;
    if (!context || !slot) co_return;
    const auto& progress = slot->progress();
    const bool running = progress && progress->stage != FixStage::result;
    QPointer<HomeController> home(&controller);
    QPointer<QQuickItem> at(context);
    const double screen = context->window() ? context->window()->height() : 880;

    auto show = [slot, home, at, links]() -> QCoro::Task<bool> {
        auto content = std::make_shared<QPointer<QQuickItem>>();
        RepairPanelModel::Links panel;
        panel.cancel = [home] {
            if (TunnelHealth* health = home ? TunnelHealth::of(*home) : nullptr) health->cancelRepair();
        };
        panel.openSupport = links.openSupport;
        panel.openPlans = links.openPlans;
        panel.upsellInput = links.upsellInput;
        panel.planNote = links.planNote;
        panel.closeRoute = [content] {
            if (*content) Navigator::closeOrRemoveEntry(*content);
        };
        panel.storeHeight = [home](double h) {
            if (!home || home->disposed()) return;
            if (home->sheetHeight() != h) home->setSheetHeight(h);
            if (home->toastLift() != h) home->setToastLift(h);
        };
        // Lives with the panel's item once that exists (the item may outlast the wait by its exit).
        QPointer<RepairPanelModel> model(new RepairPanelModel(slot, std::move(panel)));
        ContentBuilder builder = [model, content](QQuickItem* area) -> QQuickItem* {
            QQmlEngine* engine = qmlEngine(area);
            if (!engine) throw std::logic_error("the sheet needs the interface's engine");
            QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/RepairPanel.qml")));
            QVariantMap initial{{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model.data()))}};
            QObject* made = component.createWithInitialProperties(initial, engine->rootContext());
            auto* item = qobject_cast<QQuickItem*>(made);
            if (!item) {
                delete made;
                throw std::runtime_error(component.errorString().toStdString());
            }
            *content = item;
            if (model) model->setParent(item);
            return item;
        };
        const auto unowned = [model] {
            if (model && !model->parent()) delete model.data();
        };
        if (!at) {
            unowned();
            co_return false;
        }
        bool closedItself = false;
        try {
            auto shown = showAppSheet(at, std::move(builder));
            co_await shown;
            closedItself = model && model->closedItself();
        } catch (...) {
            unowned();
            throw;
        }
        unowned();
        co_return !closedItself;
    };
    try {
        auto opening = runRepairSheet(controller, running, repairPanelHeight(false, screen, 0), std::move(show));
        co_await opening;
    } catch (const std::exception& e) {
        appLog(QStringLiteral("«Не грузит?»: лист не открылся (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
    }
}

}  // namespace vornak
