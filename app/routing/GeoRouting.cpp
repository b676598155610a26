#include "routing/GeoRouting.h"

#include "common/Json.h"
#include "log/AppLog.h"
#include "routing/GeoDirectDns.h"
#include "storage/Preferences.h"

#include <QUrl>

#include <algorithm>

namespace vornak {
namespace {

QString keyName(const auto& key) { return QString::fromLatin1(key.name); }

QString directionWords(GeoDirection direction) {
    return direction == GeoDirection::direct ? QStringLiteral("напрямую") : QStringLiteral("через туннель");
}

QString onOff(bool on, const char* onText, const char* offText) { return QString::fromUtf8(on ? onText : offText); }

// The text of a stored JSON value, or none for empty text or text that is not JSON.
std::optional<Json> parseStored(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    auto parsed = parseJson(text.toUtf8());
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

QString sortedJoined(QStringList items) {
    std::sort(items.begin(), items.end());
    return items.join(QLatin1Char(','));
}

}  // namespace

GeoRouting& GeoRouting::instance() {
    static GeoRouting routing;
    return routing;
}

GeoRouting::GeoRouting(Preferences* prefs, LogSink log, OwnExecutable ownExecutable)
    : prefs_(prefs), log_(std::move(log)), ownExecutable_(std::move(ownExecutable)) {
    if (!log_) log_ = [](const QString& line) { appLog(line); };
    if (!ownExecutable_) ownExecutable_ = [] { return vornak::ownExecutableName(); };
}

Preferences& GeoRouting::prefs() { return prefs_ ? *prefs_ : Preferences::instance(); }

Subscription GeoRouting::listen(std::function<void()> listener) {
    return changes_.subscribe([listener = std::move(listener)](bool) { listener(); });
}

void GeoRouting::notify() { changes_.publish(true); }

void GeoRouting::persist(const char* key, const Status& written) {
    unreadKeys_.removeAll(QString::fromLatin1(key));
    // The value in memory stays and is saved again with the next change of the same setting.
    if (!written)
        log_(QStringLiteral("гео: настройка %1 не сохранена — %2").arg(QString::fromLatin1(key), written.error()));
}

void GeoRouting::saveUserRules() {
    persist(prefkeys::vnGeoUserRules.name, prefs().write(prefkeys::vnGeoUserRules, encodeGeoUserRules(userRules_)));
}

void GeoRouting::saveDirections() {
    Json object = Json::object();
    for (const auto& [category, dir] : directions_) object[toStd(category)] = jsonString(memberName(dir));
    persist(prefkeys::vnGeoDirections.name, prefs().write(prefkeys::vnGeoDirections, fromStd(dumpJson(object, -1))));
}

void GeoRouting::saveServices() {
    Json list = Json::array();
    for (const QString& service : services_.value_or(std::set<QString>{})) list.push_back(jsonString(service));
    persist(prefkeys::vnGeoServices.name, prefs().write(prefkeys::vnGeoServices, fromStd(dumpJson(list, -1))));
}

void GeoRouting::savePrograms() {
    persist(prefkeys::vnGeoProcessDirect.name,
            prefs().write(prefkeys::vnGeoProcessDirect, encodeProgramsDirect(programsDirect_)));
}

// --- Load ---

QCoro::Task<> GeoRouting::load() {
    // The reads are synchronous, so a second caller can never arrive while a load runs.
    if (loaded_) co_return;
    loaded_ = true;
    readAll();
}

void GeoRouting::readAll() {
    QStringList unread;
    // Each setting is read on its own: one unreadable value must not cost the others.
    const auto readOrNote = [&](const auto& key) {
        auto value = prefs().read(key);
        if (!value) unread << keyName(key);
        return value;
    };

    if (auto stored = readOrNote(prefkeys::vnGeoMode)) {
        const auto mode = enumFromWireValue<GeoMode>(*stored);
        mode_ = mode.value_or(GeoMode::ruDirect);
        modeIsDefault_ = !mode;
        if (!mode) log_(QStringLiteral("гео: режим по умолчанию — ruDirect (Windows, выбор не делался)"));
    }

    directions_.clear();
    if (auto stored = readOrNote(prefkeys::vnGeoDirections)) {
        if (const auto json = parseStored(*stored); json && json->is_object()) {
            for (auto it = json->begin(); it != json->end(); ++it) {
                if (!it.value().is_string()) continue;
                if (const auto direction = enumFromWireValue<GeoDirection>(qstr(it.value())))
                    directions_[fromStd(it.key())] = *direction;
            }
        }
    }

    if (auto stored = readOrNote(prefkeys::vnGeoServices)) {
        if (const auto json = parseStored(*stored); json && json->is_array()) {
            std::set<QString> names;
            for (const Json& item : *json) names.insert(item.is_string() ? qstr(item) : fromStd(dumpJson(item, -1)));
            services_ = std::move(names);
        }
    }

    if (auto stored = readOrNote(prefkeys::vnGeoAdBlock)) adBlock_ = *stored;
    if (auto stored = readOrNote(prefkeys::vnGeoBlockQuic)) blockQuic_ = *stored;
    if (auto stored = readOrNote(prefkeys::vnGeoDirectDns))
        directDns_ = geoDnsAllowOrNull(GeoDnsSide::ru, enumFromWireValue<GeoDirectDns>(*stored));
    if (auto stored = readOrNote(prefkeys::vnGeoDirectDnsCn))
        directDnsCn_ = geoDnsAllowOrNull(GeoDnsSide::cn, enumFromWireValue<GeoDirectDns>(*stored));
    if (auto stored = readOrNote(prefkeys::vnGeoPause)) pauseReason_ = enumFromWireValue<GeoPauseReason>(*stored);

    if (auto stored = readOrNote(prefkeys::vnGeoUserRules)) {
        const auto json = parseStored(*stored);
        userRules_ = json ? parseUserRules(*json).rules : QList<GeoUserRule>{};
    }
    if (auto stored = readOrNote(prefkeys::vnGeoProcessDirect)) programsDirect_ = parseProgramsDirect(*stored);

    if (const auto dns = defaultDnsFromResidence())
        defaultDirectDns_ = *dns;
    else
        unread << keyName(prefkeys::vnResidenceCountry);

    unreadKeys_ = unread;
    if (!unread.isEmpty())
        log_(QStringLiteral(
                 "гео: не прочитаны сохранённые настройки (%1) — до их изменения действуют значения по умолчанию")
                 .arg(unread.join(QStringLiteral(", "))));
}

std::optional<GeoDirectDns> GeoRouting::defaultDnsFromResidence() {
    const auto residence = prefs().effectiveResidenceCountry();
    if (!residence) return std::nullopt;
    const QString country = residence->trimmed().toUpper();
    return (country == QLatin1String("RU") || country == QLatin1String("BY")) ? GeoDirectDns::yandex
                                                                              : GeoDirectDns::cloudflare;
}

QCoro::Task<> GeoRouting::refreshDefaultDns() {
    if (!loaded_) {
        co_await load();
        co_return;
    }
    const auto dns = defaultDnsFromResidence();
    if (!dns || *dns == defaultDirectDns_) co_return;
    defaultDirectDns_ = *dns;
    notify();
}

// --- Derived values ---

GeoDirectDns GeoRouting::effectiveDns(GeoMode mode) const {
    if (geoDnsSideOf(mode) == GeoDnsSide::cn) return directDnsCn_.value_or(GeoDirectDns::alidns);
    return directDns_.value_or(defaultDirectDns_);
}

QString GeoRouting::directDnsUrl(GeoMode mode, const GeoCatalog& catalog) const {
    const auto chosen = geoDnsSideOf(mode) == GeoDnsSide::cn ? directDnsCn_ : directDns_;
    const auto pack = geoPackOf(mode);
    if (!chosen && pack && catalog.appConfigManifest()) {
        if (const QString* entry = catalog.appConfigManifest()->directDns.find(memberName(*pack))) {
            const QUrl url(*entry, QUrl::StrictMode);
            if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) return *entry;
        }
    }
    return geoDnsUrl(effectiveDns(mode));
}

GeoDirection GeoRouting::directionOf(const GeoCategory& category) const {
    const auto it = directions_.find(category.name);
    return it != directions_.end() ? it->second : category.builtInDirection();
}

QString GeoRouting::rulesKey() const {
    QStringList directions;  // by category name: the map's order
    for (const auto& [name, direction] : directions_) directions << name + QLatin1Char(':') + memberName(direction);
    QStringList services;
    if (services_) services = QStringList(services_->begin(), services_->end());
    QString key = QStringLiteral("mode=%1;dir=%2;svc=%3;ads=%4")
                      .arg(memberName(mode_), directions.join(QLatin1Char(',')), sortedJoined(services),
                           adBlock_ ? QStringLiteral("true") : QStringLiteral("false"));
    if (!userRules_.isEmpty()) {
        QStringList rules;
        for (const GeoUserRule& rule : userRules_)
            rules << rule.entryText() + QLatin1Char('>') + memberName(rule.direction);
        key += QStringLiteral(";user=") + sortedJoined(rules);
    }
    return key;
}

QString GeoRouting::configKey() const {
    QString key = rulesKey() + QStringLiteral(";dns=") + memberName(effectiveDns(GeoMode::ruDirect)) +
                  QStringLiteral(";dnsCn=") + memberName(effectiveDns(GeoMode::cnDirect));
    if (!blockQuic_) key += QStringLiteral(";quic=0");
    if (!programsDirect_.isEmpty()) key += QStringLiteral(";proc=") + sortedJoined(programsDirect_);
    return key;
}

// --- Setters ---

void GeoRouting::setMode(GeoMode mode) {
    const bool differs = mode != mode_;
    if (!differs && !modeIsDefault_) return;
    mode_ = mode;
    modeIsDefault_ = false;
    if (differs) notify();
    persist(prefkeys::vnGeoMode.name, prefs().write(prefkeys::vnGeoMode, memberName(mode)));
    if (differs) log_(QStringLiteral("гео: режим — ") + memberName(mode));
}

void GeoRouting::pause(GeoPauseReason reason) {
    if (pauseReason_ == reason) return;
    pauseReason_ = reason;
    notify();
    // A lost save only means the pause is decided again after a restart.
    (void)prefs().write(prefkeys::vnGeoPause, memberName(reason));
    unreadKeys_.removeAll(QString::fromLatin1(prefkeys::vnGeoPause.name));
    log_(QStringLiteral("гео: приостановлено — ") + memberName(reason));
}

void GeoRouting::resume() {
    if (!pauseReason_) return;
    pauseReason_.reset();
    notify();
    (void)prefs().write(prefkeys::vnGeoPause, QString());
    unreadKeys_.removeAll(QString::fromLatin1(prefkeys::vnGeoPause.name));
    log_(QStringLiteral("гео: возобновлено"));
}

void GeoRouting::setCategoryDirection(const QString& name, GeoDirection direction) {
    const auto it = directions_.find(name);
    if (it != directions_.end() && it->second == direction) return;
    directions_[name] = direction;
    notify();
    saveDirections();
    log_(QStringLiteral("гео: категория %1 — %2").arg(name, memberName(direction)));
}

void GeoRouting::setService(const QString& name, bool throughTunnel) {
    std::set<QString> next = services_.value_or(std::set<QString>{});
    const bool changed = throughTunnel ? next.insert(name).second : next.erase(name) > 0;
    if (!changed) return;
    services_ = std::move(next);
    notify();
    saveServices();
    log_(QStringLiteral("гео: сервис %1 — %2")
             .arg(name, throughTunnel ? QStringLiteral("через туннель") : QStringLiteral("напрямую")));
}

void GeoRouting::setAdBlock(bool on) {
    if (on == adBlock_) return;
    adBlock_ = on;
    notify();
    persist(prefkeys::vnGeoAdBlock.name, prefs().write(prefkeys::vnGeoAdBlock, on));
    log_(QStringLiteral("гео: реклама — ") + onOff(on, "блокировать", "не трогать"));
}

void GeoRouting::setBlockQuic(bool on) {
    if (on == blockQuic_) return;
    blockQuic_ = on;
    notify();
    persist(prefkeys::vnGeoBlockQuic.name, prefs().write(prefkeys::vnGeoBlockQuic, on));
    log_(QStringLiteral("гео: QUIC через туннель — ") + onOff(on, "резать", "не трогать"));
}

void GeoRouting::setDirectDns(GeoDirectDns dns) {
    if (directDns_ == dns || !geoDnsAllowOrNull(GeoDnsSide::ru, dns)) return;
    directDns_ = dns;
    notify();
    persist(prefkeys::vnGeoDirectDns.name, prefs().write(prefkeys::vnGeoDirectDns, memberName(dns)));
    log_(QStringLiteral("гео: DNS прямого трафика — ") + memberName(dns));
}

void GeoRouting::setDirectDnsCn(GeoDirectDns dns) {
    if (directDnsCn_ == dns || !geoDnsAllowOrNull(GeoDnsSide::cn, dns)) return;
    directDnsCn_ = dns;
    notify();
    persist(prefkeys::vnGeoDirectDnsCn.name, prefs().write(prefkeys::vnGeoDirectDnsCn, memberName(dns)));
    log_(QStringLiteral("гео: DNS прямого трафика cnDirect — ") + memberName(dns));
}

std::optional<GeoUserRuleError> GeoRouting::addUserRule(const QString& input, GeoDirection direction) {
    const GeoUserRuleParse parsed = GeoUserRuleParse::parse(input);
    if (const auto error = validateNewUserRule(userRules_, parsed)) return error;
    userRules_ << GeoUserRule{parsed.host, direction, parsed.exact};
    notify();
    saveUserRules();
    log_(QStringLiteral("гео: своё правило добавлено — %1 (всего %2)")
             .arg(directionWords(direction))
             .arg(userRules_.size()));
    return std::nullopt;
}

void GeoRouting::setUserRuleDirection(const QString& host, GeoDirection direction) {
    const auto rule =
        std::find_if(userRules_.begin(), userRules_.end(), [&](const GeoUserRule& r) { return r.host == host; });
    if (rule == userRules_.end() || rule->direction == direction) return;
    *rule = rule->withDirection(direction);
    notify();
    saveUserRules();
    log_(QStringLiteral("гео: своё правило — ") + directionWords(direction));
}

void GeoRouting::removeUserRule(const QString& host) {
    const auto removed = userRules_.removeIf([&](const GeoUserRule& r) { return r.host == host; });
    if (removed == 0) return;
    notify();
    saveUserRules();
    log_(QStringLiteral("гео: своё правило удалено (всего %1)").arg(userRules_.size()));
}

std::optional<GeoProcessError> GeoRouting::addProgram(const QString& pathOrName) {
    const GeoProcessEntry parsed = GeoProcessEntry::parse(pathOrName);
    if (const auto error = validateNewProgram(programsDirect_, parsed, ownExecutable_())) return error;
    programsDirect_ << parsed.name;
    notify();
    savePrograms();
    log_(QStringLiteral("гео: приложение мимо туннеля добавлено (всего %1)").arg(programsDirect_.size()));
    return std::nullopt;
}

void GeoRouting::removeProgram(const QString& name) {
    if (programsDirect_.removeAll(name) == 0) return;
    notify();
    savePrograms();
    log_(QStringLiteral("гео: приложение мимо туннеля удалено (всего %1)").arg(programsDirect_.size()));
}

}  // namespace vornak
