#include "routing/GeoCatalog.h"
#include "routing/GeoIdna.h"
#include "routing/GeoUserRules.h"

#include <QFile>
#include <QHostAddress>
#include <QSet>

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QStringList namesOf(const QList<GeoCategory>& categories) {
    QStringList names;
    for (const GeoCategory& c : categories) names << c.name;
    return names;
}

GeoPanelManifest manifest(const char* json, GeoManifestSource source = GeoManifestSource::appConfig) {
    return GeoPanelManifest::fromJson(Json::parse(json), source);
}

}  // namespace

TEST(GeoCatalogTest, WithoutManifestsTheBuiltInCategoriesPerPack) {
    const GeoCatalog catalog = GeoCatalog::build(std::nullopt, std::nullopt);
    EXPECT_EQ(catalog.categories(), geoBuiltinCategories());
    EXPECT_EQ(catalog.categories().size(), 38);
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::ru)),
              (QStringList{"tld-ru", "ru-rest", "bank-ru", "gov-ru", "yandex", "vk", "mailru", "max", "ozon",
                           "wildberries", "sber", "tbank", "telecom-ru", "ru-guards", "ru-inside-only", "ru-ip",
                           "whitelist", "whitelist-ip", "private"}));
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::svc)),
              (QStringList{"openai", "youtube", "instagram", "tiktok", "facebook", "telegram", "whatsapp", "discord",
                           "twitter", "netflix", "spotify", "github", "telegram-ip", "facebook-ip"}));
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::ads)), (QStringList{"ads", "ads-full"}));
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::cn)), (QStringList{"cn", "cn-ip"}));
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::rublocked)), QStringList{"ru-blocked"});
    EXPECT_EQ(catalog.byName("ru-ip")->codeOrName(), QStringLiteral("RU"));
    EXPECT_EQ(catalog.byName("telegram")->codeOrName(), QStringLiteral("TELEGRAM"));
    EXPECT_EQ(catalog.byName("nothing"), nullptr);
}

// The data itself: anchors a list can contain, Russian labels that are the Punycode of their names.
TEST(GeoCatalogTest, BuiltInDataIsWellFormed) {
    const QStringList cyrillic = {"рф", "москва", "рус", "дети", "онлайн", "сайт", "орг"};
    QStringList expectedLabels = {"ru", "su", "moscow", "tatar"};
    for (const QString& label : cyrillic) expectedLabels << *geoHostToAscii(label);
    EXPECT_EQ(geoRuTopLevelLabels(), expectedLabels);
    const GeoCategory* tld = geoBuiltinCategory("tld-ru");
    ASSERT_EQ(tld->sources.size(), 1);
    EXPECT_EQ(tld->sources[0].inlineEntries.size(), 11);
    EXPECT_EQ(tld->sources[0].inlineEntries[4], QStringLiteral("domain:xn--p1ai"));
    EXPECT_EQ(geoBuiltinCategory("max")->sources[0].inlineEntries,
              QStringList{QStringLiteral("domain:") + geoBuiltinCategory("max")->anchors[0]});

    for (const GeoCategory& c : geoBuiltinCategories()) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_FALSE(c.sources.isEmpty());
        EXPECT_LE(c.minAnchors, c.anchors.size());
        for (const QString& anchor : c.anchors) {
            if (c.kind == GeoKind::site) {
                EXPECT_EQ(GeoUserRuleParse::parse(anchor).host, anchor);
            } else {
                const auto [address, prefix] = QHostAddress::parseSubnet(anchor);
                EXPECT_FALSE(address.isNull()) << anchor.toStdString();
            }
        }
    }
}

// A list name the public community repository has no file for fails its source with a 404 at
// every build, so the catalogue names only lists the repository has.
TEST(GeoCatalogTest, CommunityListsNamedAreListsThePublicRepositoryHas) {
    QFile file(QStringLiteral(VORNAK_TEST_DATA_DIR "/community-list-names"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QSet<QString> published;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) published.insert(line);
    for (const GeoCategory& c : geoBuiltinCategories()) {
        for (const GeoSource& source : c.sources) {
            if (source.kind != GeoSourceKind::v2flyData) continue;
            for (const QString& list : source.lists)
                EXPECT_TRUE(published.contains(list)) << c.name.toStdString() << ": " << list.toStdString();
        }
    }
}

TEST(GeoCatalogTest, ManifestEntriesChangeBuiltInCategories) {
    const auto app = manifest(R"({"packs": {
        "ru": {"categories": {
            "bank-ru": {"disabled": true},
            "tld-ru": {"default": "proxy"},
            "gov-ru": {"anchor": "Gosuslugi.ru", "extra": ["domain:extra.test"]},
            "yandex": {"anchor": "new.yandex.test"},
            "ru-inside-only": {"extra": ["domain:inside.test"]}}}}})");
    const auto profile = manifest(R"({"packs": {"ru": {"categories": {
            "bank-ru": {"default": "direct"},
            "yandex": {"extra": ["domain:profile.test"]}}}}})",
                                  GeoManifestSource::profile);
    const GeoCatalog catalog = GeoCatalog::build(app, profile);

    EXPECT_EQ(catalog.byName("bank-ru"), nullptr);  // a profile cannot switch it back on
    EXPECT_EQ(catalog.mergedEntry(GeoPackId::ru, "bank-ru")->disabled, true);

    const GeoCategory* tld = catalog.byName("tld-ru");
    EXPECT_EQ(tld->defaultDirection, GeoDirection::proxy);
    EXPECT_TRUE(tld->platformDirections.empty());
    EXPECT_EQ(tld->builtInDirection(), GeoDirection::proxy);

    const GeoCategory* gov = catalog.byName("gov-ru");
    EXPECT_EQ(gov->anchors, geoBuiltinCategory("gov-ru")->anchors);  // already there (in lower case)
    EXPECT_EQ(gov->extraEntries, QStringList{"domain:extra.test"});

    const GeoCategory* yandex = catalog.byName("yandex");
    EXPECT_EQ(yandex->anchors.last(), QStringLiteral("new.yandex.test"));
    EXPECT_EQ(yandex->extraEntries, QStringList{"domain:profile.test"});

    EXPECT_TRUE(catalog.byName("ru-inside-only")->hidden);
    const auto withPath =
        manifest(R"({"packs": {"ru": {"categories": {"ru-inside-only": {"path": "lists/inside.txt"}}}}})");
    EXPECT_FALSE(GeoCatalog::build(withPath, std::nullopt).byName("ru-inside-only")->hidden);
    EXPECT_FALSE(GeoCatalog::build(withPath, std::nullopt).byName("ru-blocked")->hidden);  // not only panel text
}

TEST(GeoCatalogTest, MergedEntryPrefersTheProfileWhereItSpeaks) {
    const auto app = manifest(R"({"packs": {"svc": {"categories": {"youtube":
        {"extra": ["domain:a.test"], "anchor": "a.test", "url": "https://lists.test/y.txt", "default": "direct"}}}}})");
    const GeoCatalog defaultOnly =
        GeoCatalog::build(app, manifest(R"({"packs": {"svc": {"categories": {"youtube": {"default": "proxy"}}}}})",
                                        GeoManifestSource::profile));
    const auto merged = defaultOnly.mergedEntry(GeoPackId::svc, "youtube");
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->extra, QStringList{"domain:a.test"});
    EXPECT_EQ(merged->anchor, QStringLiteral("a.test"));
    EXPECT_EQ(merged->url, QStringLiteral("https://lists.test/y.txt"));
    EXPECT_EQ(merged->defaultDirection, GeoDirection::proxy);

    const GeoCatalog extraToo = GeoCatalog::build(
        app, manifest(R"({"packs": {"svc": {"categories": {"youtube": {"extra": ["domain:b.test"]}}}}})",
                      GeoManifestSource::profile));
    EXPECT_EQ(extraToo.mergedEntry(GeoPackId::svc, "youtube")->extra, QStringList{"domain:b.test"});
    EXPECT_EQ(extraToo.mergedEntry(GeoPackId::svc, "youtube")->defaultDirection, GeoDirection::direct);
    EXPECT_FALSE(extraToo.mergedEntry(GeoPackId::ru, "youtube"));
}

TEST(GeoCatalogTest, ManifestsAddCategoriesOfTheirOwn) {
    const auto app = manifest(R"({"packs": {
        "xx": {"categories": {"stray": {"extra": ["domain:stray.test"]}}},
        "ru": {"categories": {
            "news": {"extra": ["keyword:news", "full:News.Site.TEST extra words", "domain:b.test"], "default": "proxy"},
            "patterns": {"extra": ["keyword:a", "regexp:^b$"]},
            "vk": {"extra": ["domain:vk-extra.test"]},
            "off": {"extra": ["domain:off.test"], "disabled": true}}}}})");
    const auto profile = manifest(R"({"packs": {"svc": {"categories": {
        "music": {"extra": ["domain:music.test"]},
        "news": {"extra": ["domain:other.test"]}}}}})",
                                  GeoManifestSource::profile);
    const GeoCatalog catalog = GeoCatalog::build(app, profile);

    EXPECT_EQ(catalog.categories().size(), 38 + 2);
    EXPECT_EQ(catalog.categories()[38].name, QStringLiteral("news"));
    EXPECT_EQ(catalog.categories()[39].name, QStringLiteral("music"));
    EXPECT_EQ(catalog.byName("stray"), nullptr);
    EXPECT_EQ(catalog.byName("patterns"), nullptr);
    EXPECT_EQ(catalog.byName("off"), nullptr);
    EXPECT_EQ(catalog.byName("vk")->extraEntries, QStringList{"domain:vk-extra.test"});

    // The profile's "news" (of another pack) is not added a second time.
    const GeoCategory* news = catalog.byName("news");
    EXPECT_EQ(news->pack, GeoPackId::ru);
    EXPECT_EQ(news->kind, GeoKind::site);
    EXPECT_EQ(news->anchors, QStringList{"news.site.test"});
    EXPECT_EQ(news->minAnchors, 1);
    EXPECT_EQ(news->expectedCount, 3);
    EXPECT_EQ(news->bounds, (GeoBounds{0.0, std::nullopt}));
    EXPECT_EQ(news->defaultDirection, GeoDirection::proxy);
    ASSERT_EQ(news->sources.size(), 1);
    EXPECT_EQ(news->sources[0].kind, GeoSourceKind::builtin);
    EXPECT_EQ(news->sources[0].inlineEntries.size(), 3);
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::ru)).last(), QStringLiteral("news"));
    EXPECT_EQ(namesOf(catalog.categoriesOf(GeoPackId::svc)).last(), QStringLiteral("music"));
}
