#include "entry/ui/ShellHomeSide.h"

#include "backend/SessionSync.h"
#include "common/Clock.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "connect/HomeServicePorts.h"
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

namespace {
QCoro::Task<> readEntries(LifetimeGuard::Watch watch, std::function<void(QList<HomeStoredEntry>)> done) {
    DatabaseEntryStore store(AppDatabase::instance(), Preferences::instance());
    auto reading = store.sessionRows();
    const auto rows = co_await reading;
    // A failed read keeps the entries the page shows now.
    if (!watch || !rows) co_return;
    done(homeStoredEntries(rows.value()));
}
}  // namespace

ShellHomeSide::ShellHomeSide(QQuickItem* home, HomeController* controller, QObject* parent)
    : QObject(parent), home_(home), controller_(controller) {
    session_ = SessionSync::instance().dataVersion().subscribe([this](const qint64&) { reloadEntries(); });
    quota_ = TrafficQuota::instance().subscribe([this](const TrafficQuotaState&) { apply(); });
    if (controller_) view_ = controller_->subscribe([this](const HomeViewState&) { apply(); });
    tour_ = FirstRunTip::instance().showingValue().subscribe([this](const bool&) { apply(); });
    if (home_) home_->setProperty("protectedMs", QVariant::fromValue<QObject*>(&ConnectionClockTicker::instance()));
    apply();
    reloadEntries();
}

ShellHomeSide::~ShellHomeSide() = default;

void ShellHomeSide::reloadEntries() {
    const quint64 read = reads_.advance();
    detach(readEntries(lifetime_.watch(), [this, read](QList<HomeStoredEntry> entries) {
        if (!reads_.isCurrent(read)) return;
        entries_ = std::move(entries);
        apply();
    }));
}

void ShellHomeSide::apply() {
    HomeSideInputs in;
    in.entries = entries_;
    in.items = standInCountryItems(entries_);
    in.session = SessionSync::instance().currentData();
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
