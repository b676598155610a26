// The built-in routing categories: the one place that holds their data. Anchors are long-standing
// members of each category's public list (a wrong anchor would reject every download of its
// category); the Russian top-level labels are shared with the list checks.
#include "routing/GeoCatalog.h"

// The rows name only the fields that differ from a category's defaults; the rest keep them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vornak {
namespace {

using Kind = GeoSourceKind;
constexpr auto kRu = GeoPackId::ru;
constexpr auto kSvc = GeoPackId::svc;
constexpr auto kIp = GeoKind::ip;
constexpr auto kProxy = GeoDirection::proxy;

GeoSource metaList(QStringList lists, QStringList topLevelLists = {}) {
    return {.kind = Kind::metaList, .lists = std::move(lists), .topLevelLists = std::move(topLevelLists)};
}
GeoSource v2flyData(QStringList lists) { return {.kind = Kind::v2flyData, .lists = std::move(lists)}; }
GeoSource vendor(GeoVendorFile file, QStringList codes) {
    return {.kind = Kind::vendorCode, .vendorFile = file, .vendorCodes = std::move(codes)};
}
GeoSource inlined(QStringList entries) { return {.kind = Kind::builtin, .inlineEntries = std::move(entries)}; }
GeoSource panelText() { return {.kind = Kind::panelText}; }
GeoSource cidrText(const QString& name, GeoTextRepo repo = GeoTextRepo::defaultRepo) {
    return {.kind = Kind::cidrText, .lists = {name}, .repo = repo};
}
GeoSource domainText(const QString& name, GeoTextRepo repo) {
    return {.kind = Kind::domainText, .lists = {name}, .repo = repo};
}
// The same list names in the meta data set and in the v2fly data.
QList<GeoSource> metaAndV2fly(const QString& metaName, const QString& v2flyName) {
    return {metaList({metaName}), v2flyData({v2flyName})};
}
QList<GeoSource> metaAndV2fly(const QString& name) { return metaAndV2fly(name, name); }

const GeoBounds kUnbounded{0.0, std::nullopt};
const GeoPlatformSet kAllButIos =
    GeoPlatformSet::of({GeoPlatform::android, GeoPlatform::macos, GeoPlatform::windows, GeoPlatform::linux});
const GeoPlatformSet kAllButIosMacos =
    GeoPlatformSet::of({GeoPlatform::android, GeoPlatform::windows, GeoPlatform::linux});

QStringList asDomainEntries(const QStringList& hosts) {
    QStringList out;
    for (const QString& host : hosts) out << QStringLiteral("domain:") + host;
    return out;
}

const QString kMaxDomain = QStringLiteral("max.ru");

QList<GeoCategory> makeCategories() {
    // A service of pack svc: the meta and v2fly lists of the same name, two anchors of its own.
    const auto service = [](const QString& name, QStringList anchors, int expected) {
        return GeoCategory{.name = name,
                           .pack = kSvc,
                           .sources = metaAndV2fly(name),
                           .anchors = std::move(anchors),
                           .minAnchors = 2,
                           .expectedCount = expected};
    };
    QList<GeoCategory> c;
    c << GeoCategory{.name = "tld-ru",
                     .sources = {inlined(asDomainEntries(geoRuTopLevelLabels()))},
                     .expectedCount = 11,
                     .bounds = {1.0, 1.0},
                     .platformDirections = {{GeoPlatform::ios, kProxy},
                                            {GeoPlatform::android, kProxy},
                                            {GeoPlatform::macos, kProxy},
                                            {GeoPlatform::linux, kProxy}}};
    c << GeoCategory{.name = "ru-rest",
                     .sources = {metaList({"category-ru"}), v2flyData({"category-ru"}),
                                 vendor(GeoVendorFile::geosite, {"CATEGORY-RU"})},
                     .anchors = {"avito.ru", "hh.ru", "pochta.ru", "litres.ru"},
                     .minAnchors = 2,
                     .expectedCount = 532,
                     .priority = 10};
    c << GeoCategory{.name = "bank-ru",
                     .sources = metaAndV2fly("category-bank-ru"),
                     .anchors = {"tochka.com", "tbank-online.com", "mtsdengi.ru", "sistema-capital.com"},
                     .minAnchors = 2,
                     .expectedCount = 312,
                     .priority = 20};
    c << GeoCategory{.name = "gov-ru",
                     .sources = metaAndV2fly("category-gov-ru"),
                     .anchors = {"gosuslugi.ru", "nalog.ru", "kremlin.ru"},
                     .minAnchors = 2,
                     .expectedCount = 141,
                     .priority = 30};
    c << GeoCategory{.name = "yandex",
                     .sources = metaAndV2fly("yandex"),
                     .anchors = {"yandex.ru", "ya.ru", "yandex.net"},
                     .minAnchors = 2,
                     .expectedCount = 131,
                     .priority = 80};
    c << GeoCategory{.name = "vk",
                     .sources = metaAndV2fly("vk"),
                     .anchors = {"vk.com", "vk.me", "userapi.com"},
                     .minAnchors = 2,
                     .expectedCount = 51,
                     .priority = 110};
    c << GeoCategory{.name = "mailru",
                     .sources = metaAndV2fly("mailru", "mailru-group"),
                     .anchors = {"mail.ru", "imgsmail.ru"},
                     .minAnchors = 2,
                     .expectedCount = 299,
                     .priority = 50};
    c << GeoCategory{.name = "max",
                     .sources = {inlined(asDomainEntries({kMaxDomain}))},
                     .anchors = {kMaxDomain},
                     .minAnchors = 1,
                     .expectedCount = 1,
                     .bounds = {1.0, std::nullopt},
                     .priority = 120};
    c << GeoCategory{.name = "ozon",
                     .sources = metaAndV2fly("ozon"),
                     .anchors = {"ozon.ru", "ozone.ru"},
                     .minAnchors = 2,
                     .expectedCount = 62,
                     .priority = 70};
    c << GeoCategory{.name = "wildberries",
                     .sources = metaAndV2fly("wildberries"),
                     .anchors = {"wildberries.ru", "wb.ru"},
                     .minAnchors = 2,
                     .expectedCount = 113,
                     .priority = 60};
    c << GeoCategory{.name = "sber",
                     .sources = metaAndV2fly("sber"),
                     .anchors = {"sberbank.ru", "sber.ru"},
                     .minAnchors = 2,
                     .expectedCount = 97,
                     .priority = 100};
    c << GeoCategory{.name = "tbank",
                     .sources = metaAndV2fly("tbank-ru"),
                     .anchors = {"tbank.ru", "tinkoff.ru"},
                     .minAnchors = 2,
                     .expectedCount = 111,
                     .priority = 90};
    c << GeoCategory{.name = "telecom-ru",
                     .sources = {v2flyData({"mts-ru", "megafon", "t2-ru", "rostelecom"})},
                     .anchors = {"mts.ru", "megafon.ru"},
                     .minAnchors = 2,
                     .expectedCount = 32,
                     .priority = 40};
    c << GeoCategory{
        .name = "ru-guards",
        // The community data has no list of the streaming service's ads (its ad hosts are entries
        // of the service's own list), so the v2fly source names only the lists it has.
        .sources = {metaList({"youtube", "telegram", "github", "google-play"}),
                    v2flyData({"youtube", "telegram", "github", "google-play"}),
                    vendor(GeoVendorFile::geosite, {"YOUTUBE", "TELEGRAM", "GITHUB", "GOOGLE-PLAY", "TWITCH-ADS"})},
        .anchors = {"youtube.com", "telegram.org", "github.com"},
        .minAnchors = 2,
        .expectedCount = 290,
        .defaultDirection = kProxy,
        .hidden = true};
    c << GeoCategory{
        .name = "ru-inside-only", .sources = {panelText()}, .expectedCount = 167, .hidden = true, .level = 2};
    c << GeoCategory{
        .name = "ru-ip",
        .kind = kIp,
        .sources = {cidrText("ru"), cidrText("ru", GeoTextRepo::v2flyGeoip), vendor(GeoVendorFile::geoip, {"DIRECT"})},
        .anchors = {"77.88.8.0/24"},
        .minAnchors = 1,
        .expectedCount = 25171,
        .code = "RU"};
    c << GeoCategory{.name = "whitelist",
                     .sources = {vendor(GeoVendorFile::geosite, {"WHITELIST"})},
                     .bounds = kUnbounded,
                     .hidden = true};
    c << GeoCategory{.name = "whitelist-ip",
                     .kind = kIp,
                     .sources = {vendor(GeoVendorFile::geoip, {"WHITELIST"})},
                     .bounds = kUnbounded,
                     .hidden = true,
                     .platforms = kAllButIos,
                     .code = "WHITELIST"};
    c << GeoCategory{.name = "private",
                     .sources = {vendor(GeoVendorFile::geosite, {"PRIVATE"})},
                     .bounds = kUnbounded,
                     .hidden = true};
    c << service("openai", {"openai.com", "chatgpt.com"}, 21);
    c << service("youtube", {"youtube.com", "googlevideo.com"}, 177);
    c << service("instagram", {"instagram.com", "cdninstagram.com"}, 73);
    c.back().related = {"facebook"};
    c << service("tiktok", {"tiktok.com", "tiktokv.com"}, 36);
    c << service("facebook", {"facebook.com", "fbcdn.net"}, 396);
    c.back().companions = {"facebook-ip"};
    c << service("telegram", {"telegram.org", "t.me"}, 20);
    c.back().companions = {"telegram-ip"};
    c << service("whatsapp", {"whatsapp.com", "whatsapp.net"}, 10);
    c.back().related = {"facebook"};
    c << service("discord", {"discord.com", "discord.gg"}, 27);
    c << service("twitter", {"twitter.com", "x.com"}, 23);
    c << service("netflix", {"netflix.com", "nflxvideo.net"}, 23);
    c << service("spotify", {"spotify.com", "scdn.co"}, 27);
    c << service("github", {"github.com", "githubusercontent.com"}, 64);
    c << GeoCategory{.name = "telegram-ip",
                     .pack = kSvc,
                     .kind = kIp,
                     .sources = {cidrText("telegram")},
                     .anchors = {"149.154.167.0/24"},
                     .minAnchors = 1,
                     .expectedCount = 12,
                     .hidden = true,
                     .code = "TELEGRAM"};
    c << GeoCategory{.name = "facebook-ip",
                     .pack = kSvc,
                     .kind = kIp,
                     .sources = {cidrText("facebook")},
                     .anchors = {"157.240.1.0/24"},
                     .minAnchors = 1,
                     .expectedCount = 119,
                     .hidden = true,
                     .code = "FACEBOOK"};
    const QStringList adAnchors = {"doubleclick.net", "adnxs.com", "applovin.com"};
    c << GeoCategory{.name = "ads",
                     .pack = GeoPackId::ads,
                     .sources = {metaList({"category-ads-all"})},
                     .anchors = adAnchors,
                     .minAnchors = 2,
                     .expectedCount = 902,
                     .budgetClass = GeoBudgetClass::ads};
    // The community list and the rule set's flat copy of it are the same list: its include tree
    // resolves to about as many entries as "ads" holds.
    c << GeoCategory{.name = "ads-full",
                     .pack = GeoPackId::ads,
                     .sources = {v2flyData({"category-ads-all"})},
                     .anchors = adAnchors,
                     .minAnchors = 2,
                     .expectedCount = 902,
                     .hidden = true,
                     .platforms = kAllButIos,
                     .budgetClass = GeoBudgetClass::ads};
    c << GeoCategory{.name = "cn",
                     .pack = GeoPackId::cn,
                     .sources = {v2flyData({"cn"}), metaList({"geolocation-cn"}, {"tld-cn"})},
                     .anchors = {"baidu.com", "qq.com"},
                     .minAnchors = 2,
                     .expectedCount = 6621,
                     .level = 2};
    c << GeoCategory{.name = "cn-ip",
                     .pack = GeoPackId::cn,
                     .kind = kIp,
                     .sources = {cidrText("cn")},
                     .anchors = {"223.5.5.0/24"},
                     .minAnchors = 1,
                     .expectedCount = 9609,
                     .platforms = kAllButIos,
                     .level = 2,
                     .code = "CN"};
    c << GeoCategory{.name = "ru-blocked",
                     .pack = GeoPackId::rublocked,
                     .sources = {panelText(), domainText("ru-blocked", GeoTextRepo::runetfreedom)},
                     .anchors = {"rutracker.org", "linkedin.com", "meduza.io"},
                     .minAnchors = 2,
                     .expectedCount = 74739,
                     .defaultDirection = kProxy,
                     .platforms = kAllButIosMacos,
                     .budgetClass = GeoBudgetClass::huge,
                     .level = 3,
                     .shrinkGuard = true};
    return c;
}

}  // namespace

const QStringList& geoRuTopLevelLabels() {
    // ru, su; the regional moscow and tatar; рф, москва, рус, дети, онлайн, сайт, орг.
    static const QStringList labels = {"ru",           "su",           "moscow",    "tatar",
                                       "xn--p1ai",     "xn--80adxhks", "xn--p1acf", "xn--d1acj3b",
                                       "xn--80asehdb", "xn--80aswg",   "xn--c1avg"};
    return labels;
}

const QList<GeoCategory>& geoBuiltinCategories() {
    static const QList<GeoCategory> categories = makeCategories();
    return categories;
}

const GeoCategory* geoBuiltinCategory(const QString& name) {
    for (const GeoCategory& category : geoBuiltinCategories())
        if (category.name == name) return &category;
    return nullptr;
}

}  // namespace vornak
