#include "entry/ui/CountryScreensWiring.h"

#include "common/Async.h"
#include "connect/CountryPickerBinding.h"
#include "connect/HomeController.h"
#include "connect/HomeHooks.h"
#include "connect/NetworkContext.h"
#include "entry/ErrorHooks.h"
#include "entry/ui/RepairSheetWiring.h"
#include "entry/ui/RouteTable.h"
#include "entry/ui/ScreenRoutes.h"
#include "i18n/UiStrings.h"
#include "servers/ConnectionStateHooks.h"
#include "ui/screens/countries/CountrySheets.h"
#include "ui/screens/home/HomeSheets.h"
#include "ui/shell/Router.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace vornak {

ScreenRoutes* currentScreenRoutes();

namespace {

// The controller of the shell whose home page is up; the mode's explanation opens through it.
QPointer<HomeController>& shellController() {
    static QPointer<HomeController> controller;
    return controller;
}

void goHomeTab() {
    if (auto* table = dynamic_cast<RouteTable*>(appRouter())) table->switchTab(0);
}

// The countries tab holds its binding and its list for as long as its page lives.
class CountriesTab final : public QObject {
public:
    CountriesTab(HomeController& home, QObject* parent)
        : QObject(parent), binding_(std::make_unique<CountryPickerBinding>(home, goHomeTab)) {}
    CountryPickerBinding& binding() { return *binding_; }

private:
    std::unique_ptr<CountryPickerBinding> binding_;
};

// The home page's country lists: the side panel's list, the country sheet and the details.
class HomeCountryLists final : public QObject {
    Q_OBJECT
public:
    HomeCountryLists(QQuickItem* home, HomeController* controller)
        : QObject(home), home_(home), controller_(controller) {
        const CountryScreenServices services = CountryScreenServices::current();
        CountryPickerModel::Links links = countryListLinks(services, home, *controller, {}, false);
        panel_ = new CountryPickerModel(*controller, VnCountryListVariant::panel, services.sources, std::move(links),
                                        this);
        home->setProperty("countryPanelModel", QVariant::fromValue(static_cast<QObject*>(panel_)));
        connect(home, SIGNAL(placeTapped()), this, SLOT(onPlace()));
        connect(home, SIGNAL(detailsTapped()), this, SLOT(onDetails()));
    }

private slots:
    void onPlace() {
        if (!home_ || !controller_ || controller_->disposed()) return;
        // The wide layouts show the list beside the page: the tap brings the current country into view.
        if (!home_->property("phone").toBool()) {
            panel_->reveal();
            return;
        }
        const double screen = home_->window() ? home_->window()->height() : home_->height();
        detach(showCountryPickerSheet(home_, *controller_, countrySheetMaxHeight(screen, 0)));
    }
    void onDetails() {
        if (home_ && controller_ && !controller_->disposed())
            detach(showCountryServersSheet(home_, *controller_, std::nullopt));
    }

private:
    QPointer<QQuickItem> home_;
    QPointer<HomeController> controller_;
    CountryPickerModel* panel_ = nullptr;
};

}  // namespace

QList<CheckAllCountryItem> checkAllItemsOf(const QList<CountryItem>& items) {
    QList<CheckAllCountryItem> out;
    for (const CountryItem& item : items)
        out << CheckAllCountryItem{.title = item.title,
                                   .hasRows = !item.entries.isEmpty(),
                                   .notResponding = item.status == CountryStatus::notResponding,
                                   .automatic = item.isAuto};
    return out;
}

void installCountryScreens() {
    CountryScreenServices::provider() = [] {
        CountryScreenServices services = CountryScreenServices::processWide();
        services.openPaywall = [] {
            if (Router* router = appRouter()) openPaywall(*router);
        };
        services.openTopUp = [] {
            if (ScreenRoutes* routes = currentScreenRoutes()) routes->openTopUpSheet(true);
        };
        services.openMeteredInfo = [] {
            HomeController* home = shellController();
            if (HomeUiHost* ui = home && !home->disposed() ? home->parts().ui : nullptr)
                detach(ui->showMeteredInfoSheet(false));
        };
        services.reportError = [](std::exception_ptr error) { reportAsyncError(error); };
        return services;
    };
    registerLimitOfferContent(limitOfferSheetContent());

    HomeHooks hooks = homeHooks();
    hooks.checkAllItems = [](HomeController& home) -> QCoro::Task<QList<CheckAllCountryItem>> {
        auto reading = storedEntryRows(home);
        CountryListInput in;
        in.entries = co_await reading;
        if (const auto marks = loadCountryListMarks()) {
            in.throttledTags = marks->throttledTags;
            in.routeHealth = marks->routeHealth;
        }
        in.networkMode = NetworkContext::instance().mode;
        in.networkKind = connectionStateHooks().networkKind();
        co_return checkAllItemsOf(countryListItems(in, *currentStrings()));
    };
    installHomeHooks(std::move(hooks));
}

QQuickItem* countriesTabPage(QQmlEngine* engine, const RoutePage& page, QObject* owner, QQuickItem* shell) {
    if (!engine || page.screen != QLatin1String("TabRoot") || page.tab != 1 || !shell) return nullptr;
    auto* home = shell->findChild<HomeController*>();
    if (!home) return nullptr;
    auto* tab = new CountriesTab(*home, nullptr);
    const CountryScreenServices services = CountryScreenServices::current();
    auto slot = std::make_shared<QPointer<QQuickItem>>();
    CountryPickerModel::Links links = countryListLinks(services, nullptr, tab->binding(), goHomeTab, false);
    CountryListController* list = &tab->binding();
    links.onDetails = [slot, list](const QString& key) {
        if (*slot) detach(showCountryServersSheet(*slot, *list, key));
    };
    auto* model = new CountryPickerModel(tab->binding(), VnCountryListVariant::tab, services.sources,
                                         std::move(links), tab);
    QQuickItem* item = nullptr;
    try {
        item = makeCountriesItem(engine, QStringLiteral("CountriesScreen"),
                                 {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(model))}});
    } catch (const std::exception& e) {
        qWarning("CountriesScreen: %s", e.what());
        delete tab;
        return nullptr;
    }
    tab->setParent(item);
    item->setParent(owner);
    *slot = item;
    return item;
}

void bindHomeCountryLists(QQuickItem* home, HomeController* controller) {
    if (!home || !controller) return;
    shellController() = controller;
    new HomeCountryLists(home, controller);
}

}  // namespace vornak

#include "CountryScreensWiring.moc"
