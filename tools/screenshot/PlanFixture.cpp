/*
 * Replaces the plan and account services with fixed answers, on a clock held at one moment. The
 * constructor parses the fixture once, and the callbacks hold copies of the results, so they
 * depend on neither the JSON nor this object. The services in place before are saved first and put
 * back by the destructor; fixtures that overlap would therefore have to be destroyed in reverse
 * order.
 */
#include "PlanFixture.h"

#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/shell/theme/Look.h"

#include <QJsonArray>
#include <QVariantMap>

namespace vornak {
namespace {

// 2026-03-05T12:00:00Z, as the account pages' fixtures.
constexpr qint64 kFixtureNowUs = 1772712000000000LL;

// Microseconds to milliseconds. The same constant drives the fake clock, so times computed from
// either one agree.
QDateTime fixtureNow() { return QDateTime::fromMSecsSinceEpoch(kFixtureNowUs / 1000, Qt::UTC); }

// Anything but an object means no session at all. An empty object is still a session, with the
// status "active".
std::optional<SessionData> sessionOf(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    SessionData s;
    SubscriptionInfo& sub = s.subscription;
    sub.status = o.value(QLatin1String("status")).toString(QStringLiteral("active"));
    sub.planCode = o.value(QLatin1String("planCode")).toString();
    sub.planTitle = o.value(QLatin1String("planTitle")).toString();
    // Either key is enough, and the missing one counts as 0. With 20 days and 5 hours this is 20 *
    // 24 + 5 = 485 hours, so the expiry is 2026-03-25 17:00 UTC. Parts of an hour are cut off, and
    // a negative number gives an expiry in the past. With neither key the expiry stays unset.
    if (o.contains(QLatin1String("expiresInDays")) || o.contains(QLatin1String("expiresInHours"))) {
        const qint64 hours = qint64(o.value(QLatin1String("expiresInDays")).toDouble() * 24 +
                                    o.value(QLatin1String("expiresInHours")).toDouble());
        sub.expiresAt = fixtureNow().addSecs(hours * 3600);
        // Counted back from the expiry, so "periodDays" has no effect without one. In the example
        // above, 30 days give a start of 2026-02-23 17:00 UTC.
        if (o.contains(QLatin1String("periodDays")))
            sub.periodStart = sub.expiresAt->addDays(-qint64(o.value(QLatin1String("periodDays")).toDouble()));
    }
    // Assigned only for a real boolean, so a missing key keeps the field's default and isn't taken
    // for false.
    if (o.value(QLatin1String("autoRenew")).isBool()) sub.autoRenew = o.value(QLatin1String("autoRenew")).toBool();
    s.showMeteredTab = o.value(QLatin1String("showMeteredTab")).toBool(false);
    s.deviceLimit = qint64(o.value(QLatin1String("deviceLimit")).toDouble());
    s.deviceUsed = qint64(o.value(QLatin1String("deviceUsed")).toDouble());
    for (const QJsonValue& v : o.value(QLatin1String("servers")).toArray()) {
        const QJsonObject so = v.toObject();
        SessionServer server;
        // Upper-cased here, while lockedOf() keeps its codes as the fixture writes them.
        server.countryCode = so.value(QLatin1String("cc")).toString().toUpper();
        server.locked = so.value(QLatin1String("locked")).toBool();
        server.metered = so.value(QLatin1String("metered")).toBool();
        s.servers << server;
    }
    // For the referral, the board and the top-up, an empty object counts as absent and leaves the
    // field unset.
    if (const QJsonObject r = o.value(QLatin1String("referral")).toObject(); !r.isEmpty()) {
        ReferralInfo info;
        info.code = r.value(QLatin1String("code")).toString();
        info.headline = r.value(QLatin1String("headline")).toString();
        s.referral = info;
    }
    if (const QJsonObject b = o.value(QLatin1String("board")).toObject(); !b.isEmpty())
        s.board = BoardNotice{b.value(QLatin1String("title")).toString(), b.value(QLatin1String("body")).toString(),
                              b.value(QLatin1String("buttonText")).toString(),
                              b.value(QLatin1String("buttonUrl")).toString(), b.value(QLatin1String("email")).toString()};
    if (const QJsonObject t = o.value(QLatin1String("topup")).toObject(); !t.isEmpty())
        s.meteredTopup = topUpOfferFromVariant(t.toVariantMap());
    return s;
}

// A value that isn't an array yields an empty list.
QList<LockedServer> lockedOf(const QJsonValue& value) {
    QList<LockedServer> list;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        LockedServer s;
        s.cc = o.value(QLatin1String("cc")).toString();
        s.plan = o.value(QLatin1String("plan")).toString();
        s.reason = o.value(QLatin1String("reason")).toString();
        s.metered = o.value(QLatin1String("metered")).toBool();
        list << s;
    }
    return list;
}

PlanCatalogState catalogOf(const QJsonObject& plan) {
    PlanCatalogState c;
    for (const QJsonValue& v : plan.value(QLatin1String("offers")).toArray()) {
        const QJsonObject o = v.toObject();
        c.offers << PlanOffer{o.value(QLatin1String("code")).toString(), o.value(QLatin1String("priceText")).toString(),
                              o.value(QLatin1String("perMonthText")).toString(), o.value(QLatin1String("title")).toString(),
                              QStringLiteral("https://vornak.example/pay")};
    }
    // Only a number replaces the catalog's default limit; a missing key doesn't turn it into 0.
    if (plan.value(QLatin1String("proDevices")).isDouble()) c.proDeviceLimit = plan.value(QLatin1String("proDevices")).toInt();
    return c;
}

// Drops the callback and returns an empty subscription. That is enough for every watcher below, as
// the answers never change after construction.
Subscription noChanges(std::function<void()>) { return Subscription(); }

}  // namespace

// Member order matters: clock_ must exist before clockScope_ takes it, and both saved copies must
// be taken before the body overwrites the instances.
PlanFixture::PlanFixture(const QJsonObject& fixture)
    : clock_(kFixtureNowUs), clockScope_(clock_), saved_(PlanServices::instance()),
      savedAccount_(AccountServices::instance()) {
    const std::optional<SessionData> session = sessionOf(fixture.value(QLatin1String("session")));
    const QList<LockedServer> locked = lockedOf(fixture.value(QLatin1String("locked")));
    const PlanCatalogState catalog = catalogOf(fixture);
    const TrafficQuotaState quota = quotaStateFromVariant(fixture.value(QLatin1String("quota")).toObject().toVariantMap());
    const bool topUp = fixture.value(QLatin1String("topUpAvailable")).toBool();
    const bool busy = fixture.value(QLatin1String("busy")).toBool();
    // The look is overridden only when "photo" is false; by default the current one stays.
    if (!fixture.value(QLatin1String("photo")).toBool(true)) {
        VnLook look = currentLook();
        look.photo = false;
        setLookOverride(look);
    }

    PlanServices s;
    s.session = [session] { return session; };
    s.lockedServers = [locked] { return locked; };
    s.catalog = [catalog] { return catalog; };
    s.quota = [quota] { return quota; };
    s.topUpAvailable = [topUp] { return topUp; };
    s.topUpBusy = [busy] { return busy; };
    s.watchSession = noChanges;
    s.watchLocked = noChanges;
    s.watchCatalog = noChanges;
    s.watchQuota = noChanges;
    s.watchTopUpBusy = noChanges;
    s.watchStoreItems = noChanges;
    // Reports that no link was opened, unlike the other actions here, which simply do nothing.
    s.openExternal = [](const QString&) { return false; };
    s.openPaywall = []() -> QCoro::Task<> { co_return; };
    s.openMeteredInfo = [](QQuickItem*) {};
    s.openTopUp = [] {};
    PlanServices::instance() = s;

    // Starts from the services in place and changes only the session and its watcher, so the
    // remaining account callbacks keep working.
    AccountServices a = AccountServices::instance();
    a.session = [session] { return session; };
    a.watchSession = noChanges;
    AccountServices::instance() = a;
}

// The look override is cleared even if none was set. The members go afterwards in reverse order,
// so the clock's scope ends before the clock itself.
PlanFixture::~PlanFixture() {
    PlanServices::instance() = saved_;
    AccountServices::instance() = savedAccount_;
    setLookOverride(std::nullopt);
}

}  // namespace vornak
