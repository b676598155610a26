#include "CountriesFixture.h"

#include "common/Text.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "FixtureListController.h"
#include "servers/EntryLabels.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "ui/screens/countries/CountryDetailsModel.h"
#include "ui/screens/countries/CountryPickerModel.h"
#include "ui/screens/countries/LimitOfferModel.h"
#include "ui/screens/countries/ServerListModel.h"
#include "ui/screens/home/NoticeRulesObject.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>

namespace vornak {
namespace {

QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }

CoreConfigRow entryOf(const QJsonObject& e) {
    CoreConfigRow row;
    row.id = e.value(QLatin1String("id")).toInteger();
    const QString code = text(e, "code");
    QString protocol = e.contains(QLatin1String("protocol")) ? text(e, "protocol") : QStringLiteral("VLESS · Reality");
    if (e.value(QLatin1String("limit")).toBool()) protocol += QLatin1Char(' ') + limitMarker();
    QStringList fields{code.isEmpty() ? QString() : countryFlag(code), protocol, text(e, "place"),
                       e.value(QLatin1String("reserve")).toBool() ? QStringLiteral("R") : QString()};
    if (e.contains(QLatin1String("city"))) {
        while (fields.size() < 9) fields << QString();
        fields << QStringLiteral("CITY:") + text(e, "city");
    }
    row.tags = fields.join(QChar(kLabelSeparator));
    row.name = (code.isEmpty() ? QString() : countryFlag(code) + QLatin1Char(' ')) + text(e, "name");
    row.type = QStringLiteral("outbound");
    const Json outbound{{"protocol", "vless"},
                        {"tag", ("t" + std::to_string(row.id))},
                        {"settings", {{"address", "198.51.100.7"}, {"port", 443}, {"id", "u"}}}};
    row.data = QString::fromLatin1(encodeBase64(dumpJsonBytes(Json{{"outbounds", Json::array({outbound})}})));
    row.delay = e.value(QLatin1String("delay")).toInteger(9000);
    row.subId = 1;
    return row;
}

LockedServer lockedOf(const QJsonObject& l) {
    LockedServer s;
    s.tag = text(l, "tag");
    s.name = text(l, "name");
    s.country = text(l, "country");
    s.flag = text(l, "code");
    s.plan = text(l, "plan");
    s.protocol = text(l, "protocol");
    return s;
}

}  // namespace

struct CountriesFixture::Parts {
    KeyValueStore store = KeyValueStore::inMemory();
    Preferences prefs{store};
    FixtureListController controller;
    ServerListSnapshot snapshot;
    CountryListFacts facts;
    DetailsConnection connection;
    std::optional<qint64> startedAt;
    std::unique_ptr<CountryPickerModel> list;
    std::unique_ptr<CountryDetailsModel> details;
    std::unique_ptr<CountryServerListModel> servers;
    std::unique_ptr<LimitOfferModel> offer;
    TrafficQuotaState quota;

    ServerListBuilder::Sources sources() {
        ServerListBuilder::Sources s;
        s.entries = [this](std::function<void(const QList<CoreConfigRow>&)> listener) {
            listener(snapshot.entries);
            return Subscription{};
        };
        s.lockedServers = [this](std::function<void(const QList<LockedServer>&)> listener) {
            listener(snapshot.lockedServers);
            return Subscription{};
        };
        s.marks = [this]() -> std::optional<CountryListMarks> { return CountryListMarks{snapshot.throttledTags, {}}; };
        return s;
    }
};

CountriesFixture::CountriesFixture(const QJsonObject& fixture) : parts_(std::make_unique<Parts>()) {
    if (!fixture.contains(QLatin1String("countries"))) return;
    const QJsonObject c = fixture.value(QLatin1String("countries")).toObject();
    Parts& p = *parts_;
    for (const QJsonValue& v : c.value(QLatin1String("entries")).toArray()) p.snapshot.entries << entryOf(v.toObject());
    for (const QJsonValue& v : c.value(QLatin1String("locked")).toArray())
        p.snapshot.lockedServers << lockedOf(v.toObject());
    for (const QJsonValue& v : c.value(QLatin1String("throttled")).toArray())
        p.snapshot.throttledTags.insert(QStringLiteral("t%1").arg(v.toInteger()));
    p.controller.state.selectedEntryId = c.value(QLatin1String("selected")).toInteger();
    for (const CoreConfigRow& e : p.snapshot.entries)
        if (e.id == p.controller.state.selectedEntryId) p.controller.state.selectedEntryName = e.name;
    p.controller.state.autoPick = c.value(QLatin1String("autoPick")).toBool();
    (void)p.prefs.write(prefkeys::vnBalanceByCountry, c.value(QLatin1String("countryMode")).toBool(true));
    QStringList recent;
    for (const QJsonValue& v : c.value(QLatin1String("recent")).toArray()) recent << v.toString();
    (void)p.prefs.write(prefkeys::vnRecentCountries, recent);
    p.facts.planFree = text(c, "plan") == QLatin1String("free");
    p.facts.pinging = c.value(QLatin1String("pinging")).toBool();
    p.facts.showMeteredTab = c.value(QLatin1String("showMeteredTab")).toBool();
    p.facts.quota = c.value(QLatin1String("quota")).toObject().toVariantMap();

    if (c.contains(QLatin1String("variant"))) {
        const QString variant = text(c, "variant");
        const VnCountryListVariant kind = variant == QLatin1String("sheet")   ? VnCountryListVariant::sheet
                                          : variant == QLatin1String("panel") ? VnCountryListVariant::panel
                                                                              : VnCountryListVariant::tab;
        CountryPickerModel::Links links;
        if (kind != VnCountryListVariant::panel) links.onDetails = [](const QString&) {};
        links.facts = [&p] { return p.facts; };
        links.prefs = &p.prefs;
        p.list = std::make_unique<CountryPickerModel>(p.controller, kind, p.sources(), std::move(links));
        if (c.contains(QLatin1String("query"))) p.list->setQuery(text(c, "query"));
    }
    if (c.contains(QLatin1String("details"))) {
        const QJsonObject d = c.value(QLatin1String("details")).toObject();
        if (d.value(QLatin1String("connected")).toBool()) {
            p.connection = {VpnActionState::connected, d.value(QLatin1String("runningId")).toInteger(),
                            text(d, "ip"), d.value(QLatin1String("delay")).toInteger(), 1};
            p.startedAt = clock().epochMs() - d.value(QLatin1String("uptime")).toInteger() * 1000;
        }
        p.controller.state.meteredMode = d.value(QLatin1String("metered")).toBool();
        CountryDetailsModel::Links links;
        links.connection = [&p] { return p.connection; };
        links.connectionStart = [&p] { return p.startedAt; };
        links.facts = [&p] { return p.facts; };
        const std::optional<QString> key = d.contains(QLatin1String("key")) ? std::optional(text(d, "key")) : std::nullopt;
        p.details = std::make_unique<CountryDetailsModel>(p.controller, key, p.sources(), std::move(links));
    }
    if (c.contains(QLatin1String("servers"))) {
        CountryServerListModel::Links links;
        links.facts = [&p] { return p.facts; };
        links.prefs = &p.prefs;
        p.servers = std::make_unique<CountryServerListModel>(p.controller, text(c, "servers"), p.sources(), links);
    }
    if (c.contains(QLatin1String("limitOffer"))) {
        p.quota = quotaStateFromVariant(
            c.value(QLatin1String("limitOffer")).toObject().value(QLatin1String("quota")).toObject().toVariantMap());
        LimitOfferModel::Links links;
        links.quota = [&p] { return p.quota; };
        links.answer = [](LimitOfferAnswer) {};
        p.offer = std::make_unique<LimitOfferModel>(std::move(links));
    }
}

CountriesFixture::~CountriesFixture() = default;

void CountriesFixture::expose(QQmlEngine& engine) {
    QQmlContext* root = engine.rootContext();
    root->setContextProperty(QStringLiteral("countryListModel"), parts_->list.get());
    root->setContextProperty(QStringLiteral("countryDetailsModel"), parts_->details.get());
    root->setContextProperty(QStringLiteral("serverListModel"), parts_->servers.get());
    root->setContextProperty(QStringLiteral("limitOfferModel"), parts_->offer.get());
}

}  // namespace vornak
