// The category compiler: source choice, the passes over a pack's categories, and the files it
// writes.
#include "routing/GeoCategoryCompiler.h"

#include "CommunityListFixture.h"

#include "routing/GeoDatFormat.h"
#include "routing/GeoErrors.h"
#include "routing/GeoSourceUrls.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

GeoCategory category(const char* name, GeoKind kind = GeoKind::site, GeoDirection direction = GeoDirection::direct,
                     int priority = 0) {
    GeoCategory c;
    c.name = u(name);
    c.kind = kind;
    c.defaultDirection = direction;
    c.priority = priority;
    c.bounds = {0.0, std::nullopt};
    return c;
}

GeoSource inlined(QStringList entries) {
    GeoSource s;
    s.kind = GeoSourceKind::builtin;
    s.inlineEntries = std::move(entries);
    return s;
}

GeoSource listed(GeoSourceKind kind, QStringList lists) {
    GeoSource s;
    s.kind = kind;
    s.lists = std::move(lists);
    return s;
}

// The category with one inline source, and its raw.
GeoRawSource inlineRaw(GeoCategory c, QStringList entries) {
    c.sources = {inlined(std::move(entries))};
    return GeoRawSource{c, c.sources.first(), {}, {}, {}};
}

GeoCompileResult compile(const QList<GeoRawSource>& raws, const std::map<QString, qint64>& previousCounts = {},
                         const std::optional<QByteArray>& previousSite = std::nullopt,
                         const std::set<QString>& protectedNames = {}) {
    return compileCategories(GeoPackId::ru, raws, previousCounts, std::nullopt, previousSite, protectedNames);
}

QStringList siteCode(const GeoCompileResult& result, const char* code) {
    if (!result.siteBytes) return {u("<no file>")};
    const auto list = readSiteList(*result.siteBytes);
    const auto* entries = list.find(u(code));
    if (!entries) return {u("<no code>")};
    QStringList out;
    for (const auto& e : *entries) out << e.toText();
    return out;
}

QStringList ipCode(const GeoCompileResult& result, const char* code) {
    if (!result.ipBytes) return {u("<no file>")};
    const auto list = readIpList(*result.ipBytes);
    const auto* ranges = list.find(u(code));
    if (!ranges) return {u("<no code>")};
    QStringList out;
    for (const auto& r : *ranges) out << r.toText();
    return out;
}

QStringList regexps(int count, const char* stem) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << u("regexp:^%1%2\\.").arg(u(stem)).arg(i);
    return out;
}

TEST(GeoCategoryCompilerTest, RawOfAnotherPackEndsTheCompile) {
    GeoCategory cn = category("cn-sites");
    cn.pack = GeoPackId::cn;
    try {
        compile({inlineRaw(cn, {u("domain:a.example")})});
        FAIL() << "no error";
    } catch (const GeoArgumentError& e) {
        EXPECT_EQ(e.argument, u("raws"));
        EXPECT_EQ(e.message, u("категория пакета cn, собирается ru"));
    }
}

TEST(GeoCategoryCompilerTest, RuRestLosesRussianTopLevelNames) {
    const auto result = compile({inlineRaw(category("ru-rest", GeoKind::site, GeoDirection::direct, 10),
                                           {u("domain:a.example"), u("domain:shop.ru"), u("full:x.su")})});
    EXPECT_EQ(siteCode(result, "RU-REST"), QStringList{u("domain:a.example")});
    EXPECT_EQ(result.counts.at(u("ru-rest")), 1);
}

TEST(GeoCategoryCompilerTest, RegexpEntriesAreCappedAcrossThePack) {
    const auto first = inlineRaw(category("aa", GeoKind::site, GeoDirection::proxy), regexps(10, "a"));
    const auto second = inlineRaw(category("bb", GeoKind::site, GeoDirection::proxy), regexps(8, "b"));
    const auto result = compile({second, first});
    EXPECT_EQ(siteCode(result, "AA").size(), 10);
    EXPECT_EQ(siteCode(result, "BB").size(), 6);
    EXPECT_EQ(result.dropped.at(u("aa")).regex, 0);
    EXPECT_EQ(result.dropped.at(u("bb")).regex, 2);
}

TEST(GeoCategoryCompilerTest, OverlapsLeaveTheLowerPriority) {
    // Built-in categories: bank-ru comes after ru-rest in the catalogue but outranks it.
    const auto result = compile({
        inlineRaw(category("ru-rest", GeoKind::site, GeoDirection::direct, 10),
                  {u("domain:bank.example"), u("full:pay.example"), u("domain:a.example")}),
        inlineRaw(category("bank-ru", GeoKind::site, GeoDirection::direct, 20),
                  {u("domain:bank.example"), u("domain:pay.example")}),
        inlineRaw(category("x-one", GeoKind::site, GeoDirection::direct, 5), {u("domain:same.example")}),
        inlineRaw(category("x-two", GeoKind::site, GeoDirection::direct, 5), {u("domain:same.example")}),
    });
    EXPECT_EQ(siteCode(result, "BANK-RU"), (QStringList{u("domain:bank.example"), u("domain:pay.example")}));
    EXPECT_EQ(siteCode(result, "RU-REST"), QStringList{u("domain:a.example")});
    EXPECT_EQ(result.dropped.at(u("ru-rest")).overlap, 2);
    EXPECT_EQ(siteCode(result, "X-ONE"), QStringList{u("domain:same.example")});
    EXPECT_EQ(siteCode(result, "X-TWO"), QStringList{u("domain:same.example")});
}

// One source per case; its verdict, or "" when it is accepted.
TEST(GeoCategoryCompilerTest, SourceVerdicts) {
    std::map<QString, QString> chain;  // L0 → L1 → … → L6 → L7
    for (int i = 0; i < 7; ++i) chain[u("L%1").arg(i)] = u("include:L%1\ndomain:l%1.example").arg(i + 1);
    chain[u("L7")] = u("domain:l7.example");
    std::map<QString, QString> shortChain = chain;
    shortChain[u("L6")] = u("domain:l6.example");

    struct Case {
        const char* name;
        GeoSource source;
        std::map<QString, QString> texts;
        std::map<QString, QString> includes;
        GeoKind kind = GeoKind::site;
        QString verdict;
    };
    const QList<Case> cases{
        {"six levels of include",
         listed(GeoSourceKind::v2flyData, {u("L0")}),
         {{u("L0"), shortChain[u("L0")]}},
         shortChain,
         GeoKind::site,
         u("")},
        {"seven levels of include",
         listed(GeoSourceKind::v2flyData, {u("L0")}),
         {{u("L0"), chain[u("L0")]}},
         chain,
         GeoKind::site,
         u("parse")},
        {"list includes itself",
         listed(GeoSourceKind::v2flyData, {u("me")}),
         {{u("me"), u("domain:a.example\ninclude:me")}},
         {},
         GeoKind::site,
         u("parse")},
        {"include not fetched",
         listed(GeoSourceKind::v2flyData, {u("top")}),
         {{u("top"), u("domain:a.example\ninclude:gone")}},
         {},
         GeoKind::site,
         u("parse")},
        {"list text missing", listed(GeoSourceKind::metaList, {u("x")}), {}, {}, GeoKind::site, u("missing")},
        {"meta list inline comment",
         listed(GeoSourceKind::metaList, {u("x")}),
         {{u("x"), u("+.a.example # note")}},
         {},
         GeoKind::site,
         u("parse")},
        {"meta list",
         listed(GeoSourceKind::metaList, {u("x")}),
         {{u("x"), u("# note\n+.Shop.Example.")}},
         {},
         GeoKind::site,
         u("")},
        {"prefix too long",
         listed(GeoSourceKind::cidrText, {u("x")}),
         {{u("x"), u("10.0.0.0/33")}},
         {},
         GeoKind::ip,
         u("parse")},
        {"bare address",
         listed(GeoSourceKind::cidrText, {u("x")}),
         {{u("x"), u("10.0.0.1")}},
         {},
         GeoKind::ip,
         u("parse")},
        {"too wide for a direct pack",
         listed(GeoSourceKind::cidrText, {u("x")}),
         {{u("x"), u("10.0.0.0/7")}},
         {},
         GeoKind::ip,
         u("cidrWide")},
        {"non-ASCII name",
         listed(GeoSourceKind::domainText, {u("x")}),
         {{u("x"), u("domain:пример.example")}},
         {},
         GeoKind::site,
         u("parse")},
        {"single label on a direct list",
         listed(GeoSourceKind::domainText, {u("x")}),
         {{u("x"), u("full:intranet")}},
         {},
         GeoKind::site,
         u("singleLabel")},
    };
    for (const Case& c : cases) {
        GeoCategory cat = category("x-cat", c.kind);
        cat.sources = {c.source};
        auto result = compile({GeoRawSource{cat, c.source, c.texts, c.includes, {}}});
        if (c.verdict.isEmpty()) {
            EXPECT_EQ(result.accepted, (std::map<QString, int>{{u("x-cat"), 0}})) << c.name;
            EXPECT_TRUE(result.failed.empty()) << c.name;
        } else {
            EXPECT_EQ(result.failed, (std::map<QString, QString>{{u("x-cat"), c.verdict}})) << c.name;
            EXPECT_EQ(result.rejectedSources[u("x-cat")], (std::map<int, QString>{{0, c.verdict}})) << c.name;
        }
    }
}

// The public Chinese lists carry the country's and its brands' top-level labels through "tld-cn".
// Those labels are no sites: the direct list may hold them, while any other single label still
// rejects the source.
TEST(GeoCategoryCompilerTest, TopLevelListsLetTheChineseListsBuild) {
    GeoCategory cn = *geoBuiltinCategory(u("cn"));
    cn.bounds = {0.0, std::nullopt};  // an excerpt, not the whole list
    const GeoSource& community = cn.sources[0];
    const GeoSource& flat = cn.sources[1];
    ASSERT_EQ(flat.topLevelLists, QStringList{u("tld-cn")});
    const auto compileCn = [](const QList<GeoRawSource>& raws) {
        return compileCategories(GeoPackId::cn, raws, {}, std::nullopt, std::nullopt, {});
    };
    const auto lists = test::communityLists();

    const auto built = compileCn({GeoRawSource{cn, community, {{u("cn"), lists.at(u("cn"))}},
                                               test::includedLists(u("cn")), {}}});
    EXPECT_TRUE(built.failed.empty()) << built.failed.begin()->second.toStdString();
    const QStringList entries = siteCode(built, "CN");
    for (const char* entry : {"domain:anquan", "domain:xn--5tzm5g", "domain:cn", "domain:baidu.com"})
        EXPECT_TRUE(entries.contains(u(entry))) << entry;
    EXPECT_TRUE(built.topLevelLabels.count(u("xihuan")));

    // The rule set's flat copy, with the data set's own list of top-level domains.
    const QString flatText = u("+.baidu.com\n+.qq.com\n+.anquan\n+.yun\n");
    const QString tld = u("+.cn\n+.anquan\n+.yun\n");
    EXPECT_TRUE(compileCn({GeoRawSource{cn, flat, {{u("geolocation-cn"), flatText}}, {{u("tld-cn"), tld}}, {}}})
                    .failed.empty());

    // Everything else is checked as before: a label no top-level list gives, or one that only a
    // negated list ("tld-!cn") gives.
    std::map<QString, QString> broken = test::includedLists(u("cn"));
    broken[u("baidu")] += u("com\n");
    EXPECT_EQ(compileCn({GeoRawSource{cn, community, {{u("cn"), lists.at(u("cn"))}}, broken, {}}}).failed,
              (std::map<QString, QString>{{u("cn"), u("singleLabel")}}));
    std::map<QString, QString> negated = test::includedLists(u("cn"));
    negated[u("tld-!cn")] = u("com\n");
    negated[u("geolocation-cn")] += u("include:tld-!cn\n");
    EXPECT_EQ(compileCn({GeoRawSource{cn, community, {{u("cn"), lists.at(u("cn"))}}, negated, {}}}).failed,
              (std::map<QString, QString>{{u("cn"), u("singleLabel")}}));
    EXPECT_EQ(compileCn({GeoRawSource{cn, flat, {{u("geolocation-cn"), flatText + u("+.com\n")}},
                                      {{u("tld-cn"), tld}}, {}}})
                  .failed,
              (std::map<QString, QString>{{u("cn"), u("singleLabel")}}));
}

// The public "category-ads-all" resolves to about nine hundred entries, whichever form it comes in.
TEST(GeoCategoryCompilerTest, TheFullAdsListBuildsAtItsRealSize) {
    const GeoCategory adsFull = *geoBuiltinCategory(u("ads-full"));
    std::map<QString, QString> included = test::includedLists(u("category-ads-all"));
    QString filler;
    for (int i = 0; i < 870; ++i) filler += u("ad%1.tracker.example @ads\n").arg(i);
    included[u("ads-filler")] = filler;
    const QString top = test::communityLists().at(u("category-ads-all")) + u("include:ads-filler\n");
    const auto result = compileCategories(
        GeoPackId::ads, {GeoRawSource{adsFull, adsFull.sources[0], {{u("category-ads-all"), top}}, included, {}}}, {},
        std::nullopt, std::nullopt, {});
    EXPECT_TRUE(result.failed.empty()) << result.failed.begin()->second.toStdString();
    EXPECT_GT(result.counts.at(u("ads-full")), 880);
}

TEST(GeoCategoryCompilerTest, IncludeAttributesSelectEntries) {
    GeoCategory cat = category("x-cat", GeoKind::site, GeoDirection::proxy);
    cat.sources = {listed(GeoSourceKind::v2flyData, {u("top")})};
    const std::map<QString, QString> texts{{u("top"), u("include:x @cn\ninclude:y @-ads")}};
    const std::map<QString, QString> includes{
        {u("x"), u("domain:cn.example @cn\ndomain:plain.example")},
        {u("y"), u("domain:ad.example @ads\ndomain:kept.example @cn")},
    };
    const auto result = compile({GeoRawSource{cat, cat.sources.first(), texts, includes, {}}});
    EXPECT_EQ(siteCode(result, "X-CAT"), (QStringList{u("domain:cn.example @cn"), u("domain:kept.example @cn")}));
}

TEST(GeoCategoryCompilerTest, LaterSourceTakesOverFromARejectedOne) {
    GeoCategory cat = category("x-cat");
    cat.sources = {listed(GeoSourceKind::metaList, {u("a")}), listed(GeoSourceKind::metaList, {u("b")})};
    const GeoRawSource first{cat, cat.sources[0], {{u("a"), u("+.bad example")}}, {}, {}};
    const GeoRawSource second{cat, cat.sources[1], {{u("b"), u("+.good.example")}}, {}, {}};
    const auto result = compile({second, first});
    EXPECT_EQ(result.accepted.at(u("x-cat")), 1);
    EXPECT_EQ(result.rejectedSources.at(u("x-cat")), (std::map<int, QString>{{0, u("parse")}}));
    EXPECT_EQ(siteCode(result, "X-CAT"), QStringList{u("domain:good.example")});
}

TEST(GeoCategoryCompilerTest, RuRangesAlsoGetAnIpv4OnlyCode) {
    GeoCategory cat = category("ru-ip", GeoKind::ip);
    cat.code = u("RU");
    const auto result = compile({inlineRaw(cat, {u("2a00:1fa0::/32"), u("5.8.0.0/16"), u("5.8.0.0/16")})});
    EXPECT_EQ(ipCode(result, "RU"), (QStringList{u("5.8.0.0/16"), u("2a00:1fa0::/32")}));
    EXPECT_EQ(ipCode(result, "RU-V4"), QStringList{u("5.8.0.0/16")});
    EXPECT_EQ(result.dropped.at(u("ru-ip")).dedup, 1);
    EXPECT_FALSE(result.siteBytes);
}

TEST(GeoCategoryCompilerTest, DirectListsStayAwayFromProtectedNames) {
    const auto result = compile({inlineRaw(category("x-direct"), {u("domain:vpn.example"), u("domain:a.example")}),
                                 inlineRaw(category("x-proxy", GeoKind::site, GeoDirection::proxy),
                                           {u("domain:vpn.example"), u("keyword:vpn")})},
                                {}, std::nullopt, {u("API.vpn.example.")});
    EXPECT_EQ(siteCode(result, "X-DIRECT"), QStringList{u("domain:a.example")});
    EXPECT_EQ(result.dropped.at(u("x-direct")).protected_, 1);
    EXPECT_EQ(siteCode(result, "X-PROXY"), (QStringList{u("keyword:vpn"), u("domain:vpn.example")}));
}

TEST(GeoCategoryCompilerTest, SuspiciousGrowthKeepsThePreviousList) {
    QStringList many;
    for (int i = 0; i < 40; ++i) many << u("domain:n%1.example").arg(i);
    const QByteArray previous =
        writeSiteList({{u("X-CAT"), {GeoDomainEntry(GeoEntryType::domain, u("old.example"))}},
                       {u("OTHER"), {GeoDomainEntry(GeoEntryType::domain, u("other.example"))}}});
    const auto result = compile({inlineRaw(category("x-cat"), many)}, {{u("x-cat"), 10}}, previous);
    EXPECT_EQ(result.failed.at(u("x-cat")), u("suspicious"));
    EXPECT_EQ(result.keptPrevious, std::set<QString>{u("x-cat")});
    EXPECT_EQ(result.counts.at(u("x-cat")), 1);
    EXPECT_EQ(siteCode(result, "X-CAT"), QStringList{u("domain:old.example")});
    EXPECT_EQ(siteCode(result, "OTHER"), QStringList{u("<no code>")});

    // An unreadable previous file keeps nothing.
    const auto broken = compile({inlineRaw(category("x-cat"), many)}, {{u("x-cat"), 10}}, QByteArray("\xff\xff"));
    EXPECT_TRUE(broken.keptPrevious.empty());
    EXPECT_FALSE(broken.siteBytes);
}

TEST(GeoCategoryCompilerTest, NothingAcceptedWritesNoFile) {
    GeoCategory site = category("x-site");
    site.bounds = {1.0, 1.0};
    site.expectedCount = 5;
    GeoCategory ip = category("x-ip", GeoKind::ip);
    ip.sources = {listed(GeoSourceKind::cidrText, {u("a")})};
    GeoCategory elsewhere = category("x-mobile");
    elsewhere.platforms = GeoPlatformSet::of({GeoPlatform::ios});
    const auto result = compile({inlineRaw(site, {u("domain:a.example")}), GeoRawSource{ip, ip.sources[0], {}, {}, {}},
                                 inlineRaw(elsewhere, {u("domain:m.example")})});
    EXPECT_FALSE(result.siteBytes);
    EXPECT_FALSE(result.ipBytes);
    EXPECT_EQ(result.failed, (std::map<QString, QString>{{u("x-ip"), u("missing")}, {u("x-site"), u("bounds")}}));
    EXPECT_EQ(result.accepted, (std::map<QString, int>{{u("x-site"), 0}}));
    EXPECT_FALSE(result.dropped.count(u("x-mobile")));
}

TEST(GeoCategoryCompilerTest, VendorCodes) {
    const QByteArray file = writeSiteList({{u("NETFLIX"), {GeoDomainEntry(GeoEntryType::domain, u("nf.example"))}},
                                           {u("HULU"), {GeoDomainEntry(GeoEntryType::full, u("hulu.example"))}}});
    struct Case {
        const char* name;
        QStringList codes;
        std::optional<QByteArray> bytes;
        QString verdict;
    };
    const QList<Case> cases{
        {"codes in order, any case", {u("netflix"), u("Hulu")}, file, u("")},
        {"code absent", {u("netflix"), u("disney")}, file, u("vendorCode")},
        {"malformed file", {u("netflix")}, QByteArray("\x0a\x7f"), u("parse")},
        {"file not fetched", {u("netflix")}, std::nullopt, u("missing")},
    };
    for (const Case& c : cases) {
        GeoCategory cat = category("x-vendor", GeoKind::site, GeoDirection::proxy);
        GeoSource source;
        source.kind = GeoSourceKind::vendorCode;
        source.vendorFile = GeoVendorFile::geosite;
        source.vendorCodes = c.codes;
        cat.sources = {source};
        std::map<QString, QByteArray> vendor;
        if (c.bytes) vendor[vendorKey(GeoVendorFile::geosite)] = *c.bytes;
        auto result = compile({GeoRawSource{cat, source, {}, {}, vendor}});
        if (c.verdict.isEmpty())
            EXPECT_EQ(siteCode(result, "X-VENDOR"), (QStringList{u("domain:nf.example"), u("full:hulu.example")}))
                << c.name;
        else
            EXPECT_EQ(result.failed[u("x-vendor")], c.verdict) << c.name;
    }
}

TEST(GeoCategoryCompilerTest, ExtraEntries) {
    GeoCategory good = category("x-good");
    good.extraEntries = {u("domain:extra.example")};
    GeoCategory single = category("x-single");
    single.extraEntries = {u("full:intranet")};
    GeoCategory broken = category("x-broken", GeoKind::site, GeoDirection::proxy);
    broken.extraEntries = {u("nonsense: here")};
    const auto result = compile({inlineRaw(good, {u("domain:a.example")}), inlineRaw(single, {u("domain:a.example")}),
                                 inlineRaw(broken, {u("domain:a.example")})});
    EXPECT_EQ(siteCode(result, "X-GOOD"), (QStringList{u("domain:a.example"), u("domain:extra.example")}));
    EXPECT_EQ(result.failed, (std::map<QString, QString>{{u("x-broken"), u("extra")}, {u("x-single"), u("extra")}}));
}

}  // namespace
