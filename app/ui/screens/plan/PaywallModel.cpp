/*
 * Feeds the paywall page with values derived from the plan services. The constructor subscribes to
 * the watchers that are set and to language changes, and each of these signals runs the same full
 * rebuild in refresh(). That rebuild reads the session and the catalog anew, passes them through
 * the paywall rules and ends with one changed(). Only chosen_ carries over from one rebuild to the
 * next as input, so a choice is stored first and then takes effect through refresh().
 */
#include "ui/screens/plan/PaywallModel.h"

#include "common/Clock.h"
#include "i18n/LanguageChanges.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/account/AccountTexts.h"
#include "ui/screens/account/SupportLink.h"
#include "ui/screens/plan/PaywallRules.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/shell/Router.h"
#include "ui/shell/theme/Look.h"

namespace vornak {

PaywallModel::PaywallModel(QObject* parent) : QObject(parent) {
    const PlanServices& services = PlanServices::instance();
    const auto rebuild = [this] { refresh(); };
    // A watcher may be unset, and calling an empty std::function throws, hence the tests. The
    // subscriptions are members because the callback captures `this` and belongs to the model's
    // lifetime.
    if (services.watchSession) sessionWatch_ = services.watchSession(rebuild);
    if (services.watchCatalog) catalogWatch_ = services.watchCatalog(rebuild);
    // refresh() does not read the store's items itself; a change there just makes it read the
    // catalog and the session again.
    if (services.watchStoreItems) storeWatch_ = services.watchStoreItems(rebuild);
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &PaywallModel::refresh);
    refresh();
}

PaywallModel::~PaywallModel() = default;

void PaywallModel::refresh() {
    const PlanServices& services = PlanServices::instance();
    const auto strings = screenStrings();
    const std::optional<SessionData> session = services.session ? services.session() : std::nullopt;
    const PlanCatalogState catalog = services.catalog ? services.catalog() : PlanCatalogState{};
    const QList<PaywallOption> options = paywallOptions(catalog.offers, *strings);
    // chosen_ is not cleared when the offers lack its code. With "month" chosen and only "year"
    // offered, "year" becomes current, and "month" is current again once its offer returns.
    const std::optional<PaywallOption> current = paywallDefaultOption(options, chosen_);

    options_.clear();
    for (const PaywallOption& o : options) {
        QVariantMap m{{QStringLiteral("code"), o.code},
                      {QStringLiteral("label"), o.label},
                      {QStringLiteral("mainPrice"), o.price}};
        if (o.secondaryPrice) m.insert(QStringLiteral("secondaryPrice"), *o.secondaryPrice);
        options_ << m;
    }
    currentCode_ = current ? current->code : QString();
    currentUrl_ = current ? current->url : std::nullopt;
    countriesLine_ = paywallCountriesLine(session, *strings);
    devicesLine_ = paywallDevicesLine(catalog.proDeviceLimit, *strings);
    activeChip_ = paywallActiveChip(accountPlan(session, clock().nowUtc(), *strings), *strings).value_or(QString());
    emit changed();
}

bool PaywallModel::photo() const { return currentLook().photo; }

void PaywallModel::choose(const QString& code) {
    // The code is not checked against the options; one that matches none falls back to the default
    // option in refresh().
    chosen_ = code;
    refresh();
}

void PaywallModel::continueToPayment() const {
    // currentUrl_ dates from the last refresh(), so it belongs to the option now shown as current.
    // It is empty both when that option has no link and when there are no options.
    const PlanServices& services = PlanServices::instance();
    // A browser that does not open leaves the page open and silent.
    if (services.openExternal) (void)services.openExternal(currentUrl_.value_or(accountPageAddress()));
}

void PaywallModel::close() const {
    if (Router* router = appRouter()) router->pop();
}

void PaywallModel::openPrivacy() const {
    if (Router* router = appRouter()) router->push(QStringLiteral("/privacy"));
}

qreal PaywallModel::photoHeight(qreal windowHeight, qreal topInset, qreal bottomInset) const {
    return paywallPhotoHeight(windowHeight, topInset, bottomInset);
}

qreal PaywallModel::headlineGap(qreal photoHeight, qreal topInset) const {
    return paywallHeadlineGap(photoHeight, topInset);
}

}  // namespace vornak
