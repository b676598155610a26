/*
 * Opens the country sheets as coroutines and builds the QML items they show. Each opener makes a
 * model whose links act on the sheet through a shared slot, then runs showModelSheet inside
 * keepingSheetHeight: the inner one hands the model to the created item, the outer one restores
 * the controller's height and logs a failure. The controller is held by reference or plain pointer
 * while a sheet is open, so it must outlive the sheets and their links. Context items are watched
 * through QPointer, since they may go away earlier.
 */
#include "ui/screens/countries/CountrySheets.h"

#include "common/Async.h"
#include "log/AppLog.h"
#include "servers/TrafficQuota.h"
#include "ui/screens/countries/CountryDetailsModel.h"
#include "ui/screens/countries/LimitOfferModel.h"
#include "ui/screens/countries/ServerListModel.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/Overlays.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <stdexcept>

namespace vornak {

namespace {

using ItemSlot = std::shared_ptr<QPointer<QQuickItem>>;

// The links are made before the sheet's item exists, so they share a slot that the content builder
// fills later. The slot is empty before that and again once the item is destroyed, and closing
// then does nothing.
void closeSheetOf(const ItemSlot& slot) {
    if (*slot) Navigator::closeEntry(*slot);
}

// Shows the sheet with a model that the sheet's item takes over once made; a model no item took
// is deleted here.
template <typename Model>
QCoro::Task<> showModelSheet(QQuickItem* context, const QString& type, QPointer<Model> model, ItemSlot slot,
                             QVariantMap extra = {}) {
    if (!context) {
        // The builder will never run on this path, so nothing else would take the model.
        if (model && !model->parent()) delete model.data();
        co_return;
    }
    ContentBuilder builder = [model, slot, type, extra](QQuickItem* area) -> QQuickItem* {
        QVariantMap properties = extra;
        properties.insert(QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model.data())));
        QQuickItem* item = makeCountriesItem(qmlEngine(area), type, properties);
        // Ownership passes only after the item was created. If creation throws, the model still
        // has no parent and is deleted after the catch below.
        if (model) model->setParent(item);
        *slot = item;
        return item;
    };
    // The exception is kept rather than left to escape, so that the model is cleaned up before the
    // caller sees the failure.
    std::exception_ptr failure;
    try {
        auto shown = showAppSheet(context, std::move(builder));
        co_await shown;
    } catch (...) {
        failure = std::current_exception();
    }
    // The QPointer is null if the model already went down with its item; a model with a parent
    // belongs to that item and is left alone.
    if (model && !model->parent()) delete model.data();
    if (failure) std::rethrow_exception(failure);
}

// Runs the sheet with the controller's sheet height put back afterwards, in every outcome; a sheet
// that failed to show is logged.
QCoro::Task<> keepingSheetHeight(CountryListController& controller, const QString& what, std::optional<double> held,
                                 std::function<QCoro::Task<>()> show) {
    // Nested sheets restore in reverse order. If a picker holds 500 and a details sheet opens over
    // it, the details sheet notes 500 and puts it back on closing, and then the picker restores
    // the value from before itself.
    const double previous = controller.sheetHeight();
    if (held) controller.setSheetHeight(*held);
    try {
        auto showing = show();
        co_await showing;
    } catch (const std::exception& e) {
        // The failure ends here, so callers that await this task carry on as if the sheet had been
        // closed.
        appLog(what + QStringLiteral(": лист не открылся (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
    } catch (...) {
        appLog(what + QStringLiteral(": лист не открылся"));
    }
    controller.setSheetHeight(previous);
}

}  // namespace

// The component is loaded from the compiled-in resources by its type name. The returned item has
// not been given a parent here, so the caller has to place it or delete it.
QQuickItem* makeCountriesItem(QQmlEngine* engine, const QString& type, const QVariantMap& properties) {
    // qmlEngine() gives null for an object without a QML context, and the engine is dereferenced
    // below.
    if (!engine) throw std::logic_error("the sheet needs the interface's engine");
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/") + type + QStringLiteral(".qml")));
    // Initial properties are set before creation completes, so the item's bindings can already use
    // the model.
    QObject* made = component.createWithInitialProperties(properties, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    // The item is null when creation failed and also when the root object is no QQuickItem; in the
    // second case the made object must be deleted, and deleting null is harmless.
    if (!item) {
        delete made;
        throw std::runtime_error(component.errorString().toStdString());
    }
    return item;
}

CountryPickerModel::Links countryListLinks(const CountryScreenServices& services, QQuickItem* context,
                                           CountryListController& controller, std::function<void()> picked,
                                           bool withDetails) {
    CountryPickerModel::Links links;
    links.onPicked = std::move(picked);
    if (withDetails) {
        // The links can outlive the screen's item, so a details request after its destruction is
        // dropped. The controller gets no such guard.
        QPointer<QQuickItem> at(context);
        CountryListController* list = &controller;
        links.onDetails = [at, list](const QString& key) {
            if (at) detach(showCountryServersSheet(at, *list, key));
        };
    }
    links.openPaywall = services.openPaywall;
    links.openTopUp = services.openTopUp;
    links.openMeteredInfo = services.openMeteredInfo;
    links.facts = services.facts;
    links.watchFacts = services.watchFacts;
    links.prefs = services.prefs;
    links.reportError = services.reportError;
    return links;
}

QCoro::Task<> showCountryServersSheet(QQuickItem* context, CountryListController& controller,
                                      std::optional<QString> key) {
    if (!context) co_return;
    const CountryScreenServices services = CountryScreenServices::current();
    ItemSlot slot = std::make_shared<QPointer<QQuickItem>>();
    // The links are moved into the model's constructor, so openServers has to be written before
    // the model exists. It shares this holder, which is filled once the model is made.
    auto model = std::make_shared<QPointer<CountryDetailsModel>>();
    CountryDetailsModel::Links links;
    links.back = [slot] { closeSheetOf(slot); };
    CountryListController* list = &controller;
    links.openServers = [slot, list, model](const QString& country) {
        if (!*slot) return;
        // Covered by the server list, the details sheet leaves the sheet height to it.
        if (*model) (*model)->setCovered(true);
        // The lambda captures nothing and takes everything as parameters: those are copied into
        // the coroutine's frame, while captures would vanish with the temporary closure at the
        // first suspension.
        detach([](QQuickItem* over, CountryListController* controller, QString key,
                  std::shared_ptr<QPointer<CountryDetailsModel>> details) -> QCoro::Task<> {
            auto showing = showCountryServerListSheet(over, *controller, key);
            co_await showing;
            // Reached after the server list has closed and its height was restored, or after it
            // failed to show, as that is logged and not thrown. The details model may be gone by
            // then.
            if (*details) (*details)->setCovered(false);
        }(*slot, list, country, model));
    };
    links.connection = services.connection;
    links.watchConnection = services.watchConnection;
    links.connectionStart = services.connectionStart;
    links.appVersion = services.appVersion;
    links.linkKindName = services.linkKindName;
    links.facts = services.facts;
    links.clipboard = services.clipboard;
    links.reportError = services.reportError;
    *model = new CountryDetailsModel(controller, std::move(key), services.sources, std::move(links));
    QPointer<CountryDetailsModel> details = *model;
    QPointer<QQuickItem> at(context);
    // Without a held height the sheet opens at the current one, but a change made while it is open
    // is still undone on closing.
    auto showing = keepingSheetHeight(controller, QStringLiteral("подробности страны"), std::nullopt, [at, details, slot] {
        return showModelSheet<CountryDetailsModel>(at, QStringLiteral("CountryDetailsSheet"), details, slot);
    });
    co_await showing;
}

QCoro::Task<> showCountryServerListSheet(QQuickItem* context, CountryListController& controller, QString key) {
    if (!context) co_return;
    const CountryScreenServices services = CountryScreenServices::current();
    ItemSlot slot = std::make_shared<QPointer<QQuickItem>>();
    CountryServerListModel::Links links;
    links.back = [slot] { closeSheetOf(slot); };
    // The service may be unset, so the link is always given and tests it when called.
    const auto closeAll = services.closeAllSheets;
    links.closeAllSheets = [slot, closeAll] {
        if (closeAll) closeAll(*slot);
    };
    links.openPaywall = services.openPaywall;
    links.resetMarks = services.resetMarks;
    links.facts = services.facts;
    links.prefs = services.prefs;
    links.reportError = services.reportError;
    QPointer<CountryServerListModel> model(
        new CountryServerListModel(controller, std::move(key), services.sources, std::move(links)));
    QPointer<QQuickItem> at(context);
    auto showing = keepingSheetHeight(controller, QStringLiteral("серверы страны"), std::nullopt, [at, model, slot] {
        return showModelSheet<CountryServerListModel>(at, QStringLiteral("CountryServerList"), model, slot);
    });
    co_await showing;
}

QCoro::Task<> showCountryPickerSheet(QQuickItem* context, CountryListController& controller, double height) {
    if (!context) co_return;
    const CountryScreenServices services = CountryScreenServices::current();
    ItemSlot slot = std::make_shared<QPointer<QQuickItem>>();
    // A pick closes this sheet through the slot. The details link made here starts from `context`
    // and is replaced below.
    CountryPickerModel::Links links =
        countryListLinks(services, context, controller, [slot] { closeSheetOf(slot); }, true);
    // Details open over the sheet, from the sheet's own item.
    CountryListController* list = &controller;
    links.onDetails = [slot, list](const QString& key) {
        if (*slot) detach(showCountryServersSheet(*slot, *list, key));
    };
    QPointer<CountryPickerModel> model(
        new CountryPickerModel(controller, VnCountryListVariant::sheet, services.sources, std::move(links)));
    QPointer<QQuickItem> at(context);
    // The height goes two ways: to the controller for as long as the sheet is open, and to the QML
    // item as an initial property.
    auto showing = keepingSheetHeight(controller, QStringLiteral("список стран"), height, [at, model, slot, height] {
        return showModelSheet<CountryPickerModel>(at, QStringLiteral("CountryPickerSheet"), model, slot,
                                                  {{QStringLiteral("sheetHeight"), height}});
    });
    co_await showing;
}

LimitOfferContent limitOfferSheetContent() {
    return [](QQuickItem* area, std::function<void(LimitOfferAnswer)> answer) -> QQuickItem* {
        LimitOfferModel::Links links;
        links.quota = [] { return TrafficQuota::instance().value(); };
        links.watchQuota = [](std::function<void()> changed) -> std::shared_ptr<void> {
            // Holding the Subscription behind shared_ptr<void> hides its type from the model; the
            // shared pointer still destroys it properly when the last holder lets go.
            return std::make_shared<Subscription>(
                TrafficQuota::instance().subscribe([changed](const TrafficQuotaState&) { changed(); }));
        };
        links.answer = std::move(answer);
        auto* model = new LimitOfferModel(std::move(links));
        // Until setParent the model has no owner, so a failed item creation must delete it here
        // before the error goes on to the shell.
        try {
            QQuickItem* item = makeCountriesItem(
                qmlEngine(area), QStringLiteral("LimitOfferSheet"),
                {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model))}});
            model->setParent(item);
            return item;
        } catch (...) {
            delete model;
            throw;
        }
    };
}

}  // namespace vornak
