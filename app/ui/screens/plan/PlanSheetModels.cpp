#include "ui/screens/plan/PlanSheetModels.h"

#include "i18n/LanguageChanges.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/screens/plan/PlanScreenModel.h"
#include "ui/screens/plan/PlanServices.h"
#include "ui/screens/plan/PlanSheetRules.h"
#include "ui/screens/plan/TrialOfferRules.h"

namespace vornak {
namespace {

QVariantMap packageToVariant(const TopUpPackage& p) {
    return {{QStringLiteral("id"), p.id}, {QStringLiteral("gb"), p.gb}, {QStringLiteral("priceText"), p.priceText}};
}

}  // namespace

TrialOffer trialOfferFromVariant(const QVariantMap& map) {
    TrialOffer offer;
    offer.daysLeft = map.value(QStringLiteral("daysLeft")).toInt();
    offer.ordinaryCountries = map.value(QStringLiteral("countries")).toLongLong();
    offer.deviceLimit = map.value(QStringLiteral("devices")).toLongLong();
    offer.reminder = map.value(QStringLiteral("reminder")).toBool();
    offer.freeCountryCount = map.value(QStringLiteral("freeCountries")).toLongLong();
    const QVariant name = map.value(QStringLiteral("freeCountry"));
    if (name.isValid() && !name.isNull()) offer.singleFreeCountryName = name.toString();
    return offer;
}

// ---- trial offer ----

TrialOfferSheetModel::TrialOfferSheetModel(QObject* parent) : QObject(parent) {
    // The keep button follows the store's list, though nothing of it shows.
    if (const auto& watch = PlanServices::instance().watchStoreItems) storeWatch_ = watch([this] { refresh(); });
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &TrialOfferSheetModel::refresh);
    refresh();
}

TrialOfferSheetModel::~TrialOfferSheetModel() = default;

void TrialOfferSheetModel::setOffer(const TrialOffer& offer) {
    offer_ = offer;
    offerMap_ = {{QStringLiteral("daysLeft"), offer.daysLeft},
                 {QStringLiteral("countries"), offer.ordinaryCountries},
                 {QStringLiteral("devices"), offer.deviceLimit},
                 {QStringLiteral("reminder"), offer.reminder},
                 {QStringLiteral("freeCountries"), offer.freeCountryCount}};
    if (offer.singleFreeCountryName) offerMap_.insert(QStringLiteral("freeCountry"), *offer.singleFreeCountryName);
    refresh();
}

void TrialOfferSheetModel::refresh() {
    const auto strings = screenStrings();
    title_ = strings->trialOfferTitle();
    body_ = trialOfferBody(offer_, *strings);
    lines_.clear();
    for (const OfferLineText& line : trialOfferTimeline(offer_, *strings))
        lines_ << QVariantMap{{QStringLiteral("done"), line.done},
                              {QStringLiteral("head"), line.head},
                              {QStringLiteral("tail"), line.tail},
                              {QStringLiteral("tone"), line.tone},
                              {QStringLiteral("key"), line.key}};
    keepLabel_ = strings->keepEverything();
    dismissLabel_ = strings->notNow();
    emit changed();
}

qreal TrialOfferSheetModel::contentHeight(qreal windowHeight, qreal topInset, qreal bottomInset) const {
    return trialOfferSheetHeight(windowHeight, topInset, bottomInset);
}

// ---- top-up ----

TopUpSheetModel::TopUpSheetModel(QObject* parent) : QObject(parent) {
    const PlanServices& services = PlanServices::instance();
    const auto redraw = [this] { emit changed(); };
    if (services.watchQuota) quotaWatch_ = services.watchQuota(redraw);
    if (services.watchTopUpBusy) busyWatch_ = services.watchTopUpBusy(redraw);
    if (services.watchStoreItems) storeWatch_ = services.watchStoreItems(redraw);
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &TopUpSheetModel::changed);
}

TopUpSheetModel::~TopUpSheetModel() = default;

void TopUpSheetModel::setRequest(TopUpSheetRequest request) {
    request_ = std::move(request);
    const std::optional<TopUpPackage> first = topUpDefaultPackage(request_.offer);
    selectedId_ = first ? first->id : QString();
    emit changed();
}

QVariantMap TopUpSheetModel::offerMap() const { return topUpOfferToVariant(request_.offer); }

void TopUpSheetModel::setOfferMap(const QVariantMap& map) {
    TopUpSheetRequest request;
    request.offer = topUpOfferFromVariant(map);
    setRequest(std::move(request));
}

QVariantList TopUpSheetModel::packages() const {
    QVariantList list;
    for (const TopUpPackage& p : request_.offer.packages) list << packageToVariant(p);
    return list;
}

QString TopUpSheetModel::selectedId() const {
    const std::optional<TopUpPackage> chosen = topUpSelectedPackage(request_.offer, selectedId_);
    return chosen ? chosen->id : QString();
}

QString TopUpSheetModel::payLabel() const {
    return topUpPayLabel(topUpSelectedPackage(request_.offer, selectedId_), *screenStrings());
}

bool TopUpSheetModel::busy() const {
    const auto& busy = PlanServices::instance().topUpBusy;
    return busy && busy();
}

QVariantMap TopUpSheetModel::quota() const {
    const auto& quota = PlanServices::instance().quota;
    return quotaStateToVariant(quota ? quota() : TrafficQuotaState{});
}

bool TopUpSheetModel::quotaActive() const {
    const auto& quota = PlanServices::instance().quota;
    return quota && quota().active;
}

void TopUpSheetModel::select(const QString& id) {
    if (id == selectedId()) return;
    selectedId_ = id;
    emit changed();
}

void TopUpSheetModel::pay() {
    const std::optional<TopUpPackage> chosen = topUpSelectedPackage(request_.offer, selectedId_);
    if (!chosen || !request_.buy || busy()) return;
    auto buy = request_.buy;
    const auto alive = lifetime_.watch();
    detach([](auto buy, TopUpPackage package, auto alive, TopUpSheetModel* self) -> QCoro::Task<> {
        const bool started = co_await buy(std::move(package));
        if (started && alive) emit self->closeRequested();
    }(std::move(buy), *chosen, alive, this));
}

// ---- limit information ----

LimitInfoSheetModel::LimitInfoSheetModel(QObject* parent) : QObject(parent) {
    const PlanServices& services = PlanServices::instance();
    const auto redraw = [this] { emit changed(); };
    if (services.watchQuota) quotaWatch_ = services.watchQuota(redraw);
    if (services.watchSession) sessionWatch_ = services.watchSession(redraw);
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &LimitInfoSheetModel::changed);
}

LimitInfoSheetModel::~LimitInfoSheetModel() = default;

void LimitInfoSheetModel::setActions(MeteredInfoActions actions) {
    actions_ = std::move(actions);
    emit changed();
}

void LimitInfoSheetModel::setOfferEnable(bool offer) {
    if (actions_.offerEnable == offer) return;
    actions_.offerEnable = offer;
    emit changed();
}

QString LimitInfoSheetModel::quotaLine() const {
    const PlanServices& services = PlanServices::instance();
    const qint64 limit = services.quota ? services.quota().tariffLimitBytes : 0;
    return limitInfoQuotaLine(limit, services.topUpAvailable && services.topUpAvailable(), *screenStrings());
}

void LimitInfoSheetModel::enable() {
    if (actions_.switchOn) actions_.switchOn();
}

// ---- caption ----

PurchaseListCaption::PurchaseListCaption(QObject* parent) : QObject(parent) {
    if (const auto& watch = PlanServices::instance().watchStoreItems)
        storeWatch_ = watch([this] { emit changed(); });
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &PurchaseListCaption::changed);
}

PurchaseListCaption::~PurchaseListCaption() = default;

QString PurchaseListCaption::caption() const { return screenStrings()->allCountriesInPaidPlan(); }

}  // namespace vornak
