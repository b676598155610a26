#include "entry/ui/ShellHomeSide.h"

#include "backend/SessionSync.h"
#include "common/Clock.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "connect/HomeServicePorts.h"
#include "connect/NetworkContext.h"
#include "servers/ConnectionStateHooks.h"
#include "servers/EntryLabels.h"
#include "servers/TrafficQuota.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"
#include "ui/screens/ScreenStrings.h"
#include "ui/screens/home/ConnectionClockTicker.h"
#include "ui/screens/home/HomeRulesObject.h"
#include "ui/screens/home/NoticeRulesObject.h"

namespace vornak {

QList<HomeStoredEntry> homeStoredEntries(const QList<CoreConfigRow>& rows) {
    QList<HomeStoredEntry> out;
    out.reserve(rows.size());
    for (const CoreConfigRow& row : rows) out << HomeStoredEntry{labelCountryCode(row.tags), row.tags};
    return out;
}

std::vector<HomeCountryItem> homeCountryItems(const QList<CountryItem>& items) {
    std::vector<HomeCountryItem> out;
    out.reserve(static_cast<size_t>(items.size()));
    for (const CountryItem& item : items)
        out.push_back({item.isAuto, item.countryCode.value_or(QString()), static_cast<int>(item.entries.size()),
                       static_cast<int>(item.lockedServers.size())});
    return out;
}

QVariantMap homeSideProperties(const HomeSideData& side) {
    return {
        {QStringLiteral("plan"), planStatusToVariant(side.plan)},
        {QStringLiteral("openCountries"), side.openCountries},
        {QStringLiteral("lockedCountries"), side.lockedCountries},
        {QStringLiteral("showAccountNote"), side.showAccountNote},
        {QStringLiteral("meteredQuotaOut"), side.meteredQuotaOut},
    };
}

void fillQuotaInputs(HomeSideInputs& in, const TrafficQuotaState& quota) {
    in.quotaMetered = quota.active;
    in.quotaExhausted = quota.isExhausted();
}

ShellHomeSide::ShellHomeSide(QQuickItem* home, HomeController* controller, QObject* parent)
    : QObject(parent), home_(home), controller_(controller), list_(ServerListBuilder::processSources()) {
    connect(&list_, &ServerListBuilder::snapshotChanged, this, &ShellHomeSide::apply);
    session_ = SessionSync::instance().dataVersion().subscribe([this](const qint64&) { apply(); });
    quota_ = TrafficQuota::instance().subscribe([this](const TrafficQuotaState&) { apply(); });
    if (controller_) view_ = controller_->subscribe([this](const HomeViewState&) { apply(); });
    tour_ = FirstRunTip::instance().showingValue().subscribe([this](const bool&) { apply(); });
    if (home_) home_->setProperty("protectedMs", QVariant::fromValue<QObject*>(&ConnectionClockTicker::instance()));
    apply();
}

ShellHomeSide::~ShellHomeSide() = default;

void ShellHomeSide::apply() {
    const ServerListSnapshot& snap = list_.snapshot();
    HomeSideInputs in;
    in.entries = homeStoredEntries(snap.entries);
    in.session = SessionSync::instance().currentData();
    const bool planFree = in.session && in.session->subscription.planCode == QLatin1String("free");
    CountryListInput list;
    list.entries = snap.entries;
    list.lockedServers = snap.lockedServers;
    list.includeAuto = !planFree;
    list.throttledTags = snap.throttledTags;
    list.routeHealth = snap.routeHealth;
    list.networkMode = NetworkContext::instance().mode;
    list.networkKind = connectionStateHooks().networkKind();
    if (controller_) {
        const HomeViewState& v = controller_->state();
        list.selectedId = v.selectedEntryId;
        list.autoRule = autoRuleOf(v.autoPick, v.meteredMode, v.meteredByAuto);
    }
    in.items = homeCountryItems(countryListItems(list, *screenStrings()));
    in.tourShowing = FirstRunTip::instance().showing();
    fillQuotaInputs(in, TrafficQuota::instance().value());
    HomeViewStateInput view;
    if (controller_) view.meteredMode = controller_->state().meteredMode;
    const HomeSideData side = homeSideData(in, view, clock().nowLocal(), *screenStrings());
    if (home_) {
        // The quota's figures move with every counted byte, apart from the side record.
        const QVariant quota = quotaStateToVariant(TrafficQuota::instance().value());
        if (home_->property("quota") != quota) home_->setProperty("quota", quota);
    }
    // The page rebuilds on each property it gets; an unchanged record leaves it alone.
    if (applied_ && side == side_) return;
    side_ = side;
    applied_ = true;
    if (!home_) return;
    QVariantMap props = homeSideProperties(side_);
    props.insert(QStringLiteral("subscriptionActive"), side_.subscriptionActive);
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        home_->setProperty(it.key().toUtf8().constData(), it.value());
}

}  // namespace vornak
