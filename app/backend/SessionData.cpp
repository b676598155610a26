#include "backend/SessionData.h"

#include "i18n/CountryNames.h"

#include <QSet>
#include <QUrl>

namespace vornak {
namespace sessionjson {

namespace {
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}
std::optional<qint64> truncated(const Json& v) {
    auto n = json::toInt(v);
    if (!n) return std::nullopt;
    return *n;
}
}  // namespace

QString textForm(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return qstr(value);
    return fromStd(dumpJson(value, -1));
}

QString text(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v ? textForm(*v) : QString();
}

bool trueOnly(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

bool falseOnly(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return !(v && v->is_boolean() && !v->get<bool>());
}

std::optional<qint64> looseInt(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return truncated(*v);
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = qstr(*v).trimmed().toLongLong(&ok, 10);
        if (ok) return n;
    }
    return std::nullopt;
}

std::optional<qint64> numberInt(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !v->is_number()) return std::nullopt;
    return truncated(*v);
}

std::optional<QDateTime> date(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    const QString s = qstr(*v);
    if (s.isEmpty()) return std::nullopt;
    QDateTime d = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(s, Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d;
}

const Json& object(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return (v && v->is_object()) ? *v : emptyObject();
}

QStringList textList(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    QStringList out;
    if (!v || !v->is_array()) return out;
    for (const Json& item : *v) {
        const QString s = textForm(item).trimmed();
        if (!s.isEmpty()) out << s;
    }
    return out;
}

}  // namespace sessionjson

using namespace sessionjson;

namespace {
std::optional<bool> boolOnly(const Json& obj, const char* key) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}
bool isObjectMember(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    auto it = obj.find(key);
    return it != obj.end() && it->is_object();
}
bool hasNonNull(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}
std::optional<QString> nonEmpty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s;
}
}  // namespace

SessionServer SessionServer::fromJson(const Json& v) {
    SessionServer s;
    s.tag = text(v, "tag");
    s.title = text(v, "title");
    s.country = text(v, "country");
    s.label = text(v, "label");
    s.flag = text(v, "flag");
    s.protocol = text(v, "protocol");
    s.metered = trueOnly(v, "metered");
    s.available = falseOnly(v, "available");
    s.recommended = trueOnly(v, "recommended");
    s.reserve = trueOnly(v, "reserve");
    s.sort = looseInt(v, "sort").value_or(0);
    if (hasNonNull(v, "reason")) s.reason = text(v, "reason");
    s.networks = textList(v, "networks");
    const Json& net = object(v, "recommended_net");
    s.recommendedWifi = boolOnly(net, "wifi");
    s.recommendedCellular = boolOnly(net, "cellular");
    s.countryCode = text(v, "country_code").trimmed().toUpper();
    s.pool = text(v, "pool").trimmed().toLower();
    s.anchor = trueOnly(v, "anchor");
    s.locked = trueOnly(v, "locked");
    s.lockReason = text(v, "lock_reason");
    s.lockMessage = text(v, "lock_message");
    s.lockPlan = text(v, "lock_plan");
    s.sniPool = textList(v, "sni_pool");
    s.city = nonEmpty(text(v, "city").remove(QChar(0x1F)).trimmed());
    return s;
}

AfterTrialInfo AfterTrialInfo::fromJson(const Json& v) {
    AfterTrialInfo a;
    a.plan = text(v, "plan").trimmed().toLower();
    if (v.is_object() && v.contains("countries") && v["countries"].is_array()) {
        for (const Json& item : v["countries"]) {
            const QString code = textForm(item).trimmed().toUpper();
            const bool twoLetters = code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' &&
                                    code[1] <= u'Z';
            if (!twoLetters || a.countries.contains(code)) continue;
            a.countries << code;
            if (a.countries.size() == 50) break;
        }
    }
    return a;
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json& v) {
    SubscriptionInfo s;
    if (!v.is_object()) return s;
    if (hasNonNull(v, "status")) s.status = text(v, "status");
    const Json& plan = object(v, "plan");
    s.planCode = text(plan, "code");
    s.planTitle = text(plan, "title");
    s.source = nonEmpty(text(v, "source").trimmed().toLower());
    s.autoRenew = boolOnly(v, "auto_renew");
    s.expiresAt = date(v, "expires_at");
    s.secondsLeft = looseInt(v, "seconds_left");
    s.periodStart = date(v, "period_start");
    s.reminder = trueOnly(v, "reminder");
    if (isObjectMember(v, "after_trial")) s.afterTrial = AfterTrialInfo::fromJson(v["after_trial"]);
    return s;
}

QuotaInfo QuotaInfo::fromJson(const Json& v) {
    QuotaInfo q;
    if (!v.is_object()) return q;
    if (hasNonNull(v, "mode")) q.mode = text(v, "mode");
    if (hasNonNull(v, "state")) q.state = text(v, "state");
    q.limitBytes = numberInt(v, "limit_bytes");
    q.usedBytes = numberInt(v, "used_bytes");
    if (isObjectMember(v, "tariff")) {
        const Json& t = v["tariff"];
        q.tariffLimitBytes = numberInt(t, "limit_bytes");
        q.tariffUsedBytes = numberInt(t, "used_bytes");
        q.tariffPeriodEnd = date(t, "period_end");
    }
    if (isObjectMember(v, "purchased"))
        q.purchasedLeftBytes = qMax<qint64>(0, numberInt(v["purchased"], "left_bytes").value_or(0));
    return q;
}

AccessBanner AccessBanner::fromJson(const Json& v) {
    AccessBanner b;
    b.title = sessionjson::text(v, "title");
    b.text = sessionjson::text(v, "text");
    b.cta = AccessCta{sessionjson::text(v, "cta_text"), sessionjson::text(v, "cta_action"),
                      sessionjson::text(v, "cta_url")};
    return b;
}

AccessInfo AccessInfo::fromJson(const Json& v) {
    AccessInfo a;
    a.vpnEnabled = falseOnly(v, "vpn_enabled");
    a.reason = text(v, "reason");
    if (isObjectMember(v, "banner")) a.banner = AccessBanner::fromJson(v["banner"]);
    return a;
}

ReferralInfo ReferralInfo::fromJson(const Json& v) {
    ReferralInfo r;
    r.code = text(v, "code").trimmed();
    const QString link = text(v, "share_link").trimmed();
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) r.shareLink = link;
    r.canApply = trueOnly(v, "can_apply");
    r.invitedCount = looseInt(v, "invited_count");
    r.bonusPercent = looseInt(v, "bonus_percent");
    r.bonusDays = looseInt(v, "bonus_days");
    r.headline = text(v, "headline").trimmed();
    return r;
}

std::optional<TopUpOffer> TopUpOffer::fromJson(const Json& v) {
    TopUpOffer o;
    if (v.is_object() && v.contains("packages") && v["packages"].is_array()) {
        for (const Json& item : v["packages"]) {
            if (!item.is_object()) continue;
            TopUpPackage p;
            p.id = text(item, "id").trimmed();
            const auto gb = looseInt(item, "gb");
            p.priceText = text(item, "price_text").trimmed();
            if (p.id.isEmpty() || !gb || *gb < 1) continue;
            p.gb = *gb;
            o.packages << p;
        }
    }
    if (o.packages.isEmpty()) return std::nullopt;
    o.defaultId = text(v, "default_id").trimmed();
    o.title = nonEmpty(text(v, "title").trimmed());
    o.subtitle = nonEmpty(text(v, "subtitle").trimmed());
    return o;
}

BoardNotice BoardNotice::fromJson(const Json& v) {
    return BoardNotice{text(v, "title"), text(v, "body"), text(v, "button_text"), text(v, "button_url"),
                       text(v, "email")};
}

SessionData SessionData::fromJson(const Json& v) {
    SessionData d;
    const Json& session = object(v, "session");
    d.revision = looseInt(session, "revision").value_or(0);
    d.ttl = looseInt(session, "ttl").value_or(300);
    d.forceLogout = trueOnly(session, "force_logout");
    d.logoutReason = text(session, "logout_reason");
    if (v.is_object() && v.contains("servers") && v["servers"].is_array()) {
        for (const Json& item : v["servers"])
            if (item.is_object()) d.servers << SessionServer::fromJson(item);
    }
    const Json& config = object(object(v, "xray"), "config");
    if (config.contains("outbounds") && config["outbounds"].is_array()) {
        for (const Json& item : config["outbounds"])
            if (item.is_object()) d.outbounds.push_back(item);
    }
    d.supportUrl = nonEmpty(text(object(v, "actions"), "support_url"));
    const Json& device = object(v, "device");
    d.deviceLimit = looseInt(device, "limit").value_or(0);
    d.deviceUsed = looseInt(device, "used").value_or(0);
    if (isObjectMember(v, "board")) d.board = BoardNotice::fromJson(v["board"]);
    d.subscription = SubscriptionInfo::fromJson(object(v, "subscription"));
    if (isObjectMember(v, "quota")) d.quota = QuotaInfo::fromJson(v["quota"]);
    if (isObjectMember(v, "metered_quota")) d.meteredQuota = QuotaInfo::fromJson(v["metered_quota"]);
    d.showMeteredTab = falseOnly(v, "show_metered_tab");
    d.residenceCountry =
        text(v, hasNonNull(v, "residence_country") ? "residence_country" : "residence").trimmed().toUpper();
    d.residenceLocked = trueOnly(v, "residence_locked");
    d.countryHint = text(v, "country_hint").trimmed().toUpper();
    if (isObjectMember(v, "access")) d.access = AccessInfo::fromJson(v["access"]);
    if (isObjectMember(v, "referral")) d.referral = ReferralInfo::fromJson(v["referral"]);
    if (isObjectMember(v, "metered_topup")) d.meteredTopup = TopUpOffer::fromJson(v["metered_topup"]);
    return d;
}

DeviceLimitInfo DeviceLimitInfo::fromJson(const Json& body) {
    const Json& device = object(body, "device");
    return DeviceLimitInfo{numberInt(device, "limit").value_or(0), numberInt(device, "used").value_or(0)};
}

QString sessionErrorMessage(const Json& body) {
    if (!body.is_object()) return {};
    const QString message = text(body, "message").simplified();
    if (message.size() > 300) return message.left(300) + QStringLiteral("…");
    return message;
}

std::optional<QString> SessionData::countryName(const QString& code) const {
    return countryName(code, currentUiLocale());
}

std::optional<QString> SessionData::countryName(const QString& code, VnLang lang) const {
    const QString wanted = code.trimmed().toUpper();
    for (const SessionServer& server : servers) {
        if (server.countryCode != wanted) continue;
        const QString name = server.country.trimmed();
        if (!name.isEmpty()) return name;
    }
    if (isKnownCountryCode(wanted)) return localizedCountryName(wanted, lang);
    return std::nullopt;
}

qint64 SessionData::ordinaryCountryCount() const {
    QSet<QString> codes;
    for (const SessionServer& server : servers) {
        if (server.locked) continue;
        const bool metered = server.pool.isEmpty() ? server.metered : server.pool == QLatin1String("metered");
        if (metered) continue;
        const QString code = server.countryCode.trimmed().toUpper();
        if (!code.isEmpty()) codes.insert(code);
    }
    return codes.size();
}

}  // namespace vornak
