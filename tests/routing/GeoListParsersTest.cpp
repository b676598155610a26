// The downloaded list formats and the include resolver.
#include "routing/GeoListParsers.h"

#include "CommunityListFixture.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

template <typename F>
std::optional<QString> failure(F&& parse) {
    try {
        parse();
    } catch (const GeoListFormatException& e) {
        return e.toText();
    }
    return std::nullopt;
}

QStringList texts(const QList<GeoDomainEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.toText();
    return out;
}

TEST(GeoListParsersTest, MetaList) {
    const auto entries = parseMetaList(u("# note\n+.Shop.Example.\r\n\n  exact.example  \n"));
    EXPECT_EQ(texts(entries), (QStringList{u("domain:shop.example"), u("full:exact.example")}));

    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> bad{
        {"a.example\nshop.example # note", "GeoListFormatException: непонятная строка, строка 2"},
        {"+.", "GeoListFormatException: непонятная строка, строка 1"},
        {"bad..example", "GeoListFormatException: непонятная строка, строка 1"},
        {"кот.example", "GeoListFormatException: не-ASCII символ, строка 1"},
    };
    for (const auto& c : bad) EXPECT_EQ(failure([&] { parseMetaList(u(c.text)); }), u(c.error)) << c.text;
}

TEST(GeoListParsersTest, CidrText) {
    const auto ranges = parseCidrText(u("10.0.0.0/8 # private\n\n2a02:6b8::/32\n"));
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0].toText(), u("10.0.0.0/8"));
    EXPECT_EQ(ranges[1].toText(), u("2a02:6b8::/32"));
    for (const char* line : {"10.0.0.0/33", "10.0.0.1", "10.0.0/8", "::/129", "host/8"})
        EXPECT_EQ(failure([&] { parseCidrText(u("1.1.1.0/24\n") + u(line)); }),
                  u("GeoListFormatException: неверный CIDR, строка 2"))
            << line;
    EXPECT_EQ(failure([&] { parseCidrText(u("1.1.1.0/24 é")); }),
              u("GeoListFormatException: не-ASCII символ, строка 1"));
}

TEST(GeoListParsersTest, IncludesFollowTheirRules) {
    std::map<QString, QString> own{{u("main"), u("include:x @cn\ninclude:x @-ads\nown.example")}};
    std::map<QString, QString> inc{{u("x"), u("a.example @cn\nb.example @ads\nc.example")}};
    GeoIncludeResolver resolver(own, inc);
    EXPECT_EQ(texts(resolver.resolve(u("main"))), (QStringList{u("domain:a.example @cn"), u("domain:a.example @cn"),
                                                               u("domain:c.example"), u("domain:own.example")}));

    // A chain L0 → … → L6 resolves; one more level does not.
    std::map<QString, QString> chain{{u("L0"), u("include:L1")}};
    std::map<QString, QString> rest;
    for (int i = 1; i <= 7; ++i)
        rest[QStringLiteral("L%1").arg(i)] =
            i < 7 ? QStringLiteral("include:L%1\nl%1.example").arg(i + 1) : QStringLiteral("l7.example");
    rest[u("L6")] = u("l6.example");
    GeoIncludeResolver sixDeep(chain, rest);
    EXPECT_EQ(sixDeep.resolve(u("L0")).size(), 5 + 1);
    rest[u("L6")] = u("include:L7\nl6.example");
    GeoIncludeResolver sevenDeep(chain, rest);
    EXPECT_EQ(failure([&] { sevenDeep.resolve(u("L0")); }),
              u("GeoListFormatException: глубина include больше предела, строка 1"));

    std::map<QString, QString> cycle{{u("a"), u("x.example\ninclude:b")}, {u("b"), u("include:a")}};
    GeoIncludeResolver cyclic(cycle, {});
    EXPECT_EQ(failure([&] { cyclic.resolve(u("a")); }), u("GeoListFormatException: цикл include, строка 1"));

    std::map<QString, QString> missing{{u("a"), u("include:gone")}};
    GeoIncludeResolver absent(missing, {});
    EXPECT_EQ(failure([&] { absent.resolve(u("a")); }), u("GeoListFormatException: include не найден"));
}

// The ads tree of the public community lists: an include written in capitals finds its lower-case
// list, and a rule of another list that names the list ("&category-ads-all") joins it.
TEST(GeoListParsersTest, CommunityTreeWithCapitalsAndAffiliations) {
    const std::map<QString, QString> own{{u("category-ads-all"), test::communityLists().at(u("category-ads-all"))}};
    const std::map<QString, QString> included = test::includedLists(u("category-ads-all"));
    GeoIncludeResolver resolver(own, included);
    const QStringList got = texts(resolver.resolve(u("category-ads-all")));
    for (const char* wanted : {"domain:adjust.com", "domain:doubleclick.net @ads", "domain:adfox.ru @ads",
                               "domain:an.yandex.ru", "domain:applovin.com", "full:pinggai0.caixin.com",
                               "domain:adnxs.com @ads"})
        EXPECT_TRUE(got.contains(u(wanted))) << wanted;
    for (const char* unwanted : {"domain:google.com", "domain:yandex.ru", "domain:youtube.com"})
        EXPECT_FALSE(got.contains(u(unwanted))) << unwanted;
    // Only the list it names gains the rule.
    EXPECT_FALSE(texts(resolver.resolve(u("category-ads"))).contains(u("domain:an.yandex.ru")));
    EXPECT_TRUE(resolver.topLevelLabels().empty());

    // A capitalised include of a list that is not there is still missing.
    std::map<QString, QString> gone{{u("a"), u("include:Gone")}};
    GeoIncludeResolver absent(gone, {});
    EXPECT_EQ(failure([&] { absent.resolve(u("a")); }), u("GeoListFormatException: include не найден"));
}

// The single labels of the top-level domain lists a list reaches are top-level labels; a negated
// list of them ("tld-!cn") gives none.
TEST(GeoListParsersTest, TopLevelListsGiveTheirLabels) {
    GeoIncludeResolver resolver({{u("cn"), test::communityLists().at(u("cn"))}}, test::includedLists(u("cn")));
    resolver.resolve(u("cn"));
    const std::set<QString>& labels = resolver.topLevelLabels();
    for (const char* label : {"cn", "anquan", "shouji", "sina", "xihuan", "yun", "xn--5tzm5g", "xn--8y0a063a",
                              "xn--fiq64b", "xn--rhqv96g"})
        EXPECT_TRUE(labels.count(u(label))) << label;
    EXPECT_FALSE(labels.count(u("baidu.com")));

    GeoIncludeResolver negated({{u("x"), u("include:tld-!cn")}}, {{u("tld-!cn"), u("com\nnet")}});
    negated.resolve(u("x"));
    EXPECT_TRUE(negated.topLevelLabels().empty());
}

TEST(GeoListParsersTest, AtMost512DistinctIncludes) {
    auto build = [](int count) {
        QString main;
        std::map<QString, QString> inc;
        for (int i = 0; i < count; ++i) {
            main += QStringLiteral("include:n%1\ninclude:n%1\n").arg(i);  // repeats count once
            inc[QStringLiteral("n%1").arg(i)] = QStringLiteral("n%1.example").arg(i);
        }
        return std::pair{std::map<QString, QString>{{u("main"), main}}, inc};
    };
    auto [ok, okInc] = build(512);
    GeoIncludeResolver fits(ok, okInc);
    EXPECT_EQ(fits.resolve(u("main")).size(), 1024);
    auto [over, overInc] = build(513);
    GeoIncludeResolver tooMany(over, overInc);
    EXPECT_EQ(failure([&] { tooMany.resolve(u("main")); }),
              u("GeoListFormatException: слишком много include, строка 1025"));
}

}  // namespace
