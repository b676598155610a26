#include "routing/GeoUserRules.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

std::optional<GeoUserRuleError> errorOf(const QString& input) { return GeoUserRuleParse::parse(input).error; }

}  // namespace

// Names as people paste them, mapped as browsers map them; what IDNA refuses is refused.
TEST(GeoUserRuleParseTest, MapsInternationalNamesAsBrowsersDo) {
    const std::pair<const char16_t*, std::optional<const char*>> cases[] = {
        {u"caf\u00e9.fr", "xn--caf-dma.fr"},
        {u"cafe\u0301.fr", "xn--caf-dma.fr"},  // decomposed: the same name
        {u"\uff47\uff4f\uff4f\uff47\uff4c\uff45.com", "google.com"},  // full-width letters
        {u"fa\u00df.de", "xn--fa-hia.de"},  // non-transitional: ß stays ß
        {u"\u041f\u0440\u0438\u043c\u0435\u0440.\u0420\u0424", "xn--e1afmkfd.xn--p1ai"},
        {u"xn--caf-dma.fr", "xn--caf-dma.fr"},
        {u"a\u200db.com", std::nullopt},  // a joiner outside its script context
        {u"\u2603.com", std::nullopt},   // a symbol
        {u"xn--zz.com", std::nullopt},    // a broken A-label
        {u"xn--cafe-yvc.fr", std::nullopt},  // the A-label of a decomposed name
    };
    for (const auto& [input, host] : cases) {
        const QString text = QString::fromUtf16(input);
        const auto parsed = GeoUserRuleParse::parse(text);
        if (host)
            EXPECT_EQ(parsed, (GeoUserRuleParse{QString::fromUtf8(*host), false, std::nullopt})) << text.toStdString();
        else
            EXPECT_TRUE(parsed.error) << text.toStdString() << " → " << parsed.host.toStdString();
    }
    // Full-width digits make an address once mapped.
    EXPECT_EQ(errorOf(QString::fromUtf16(u"\uff11\uff19\uff12.0.2.1")), GeoUserRuleError::ip);
}

TEST(GeoUserRuleParseTest, NormalisesPastedAddresses) {
    struct Case {
        QString input;
        QString host;
        bool exact;
    };
    const Case cases[] = {
        {"  https://user:pw@Sub.Site.TEST:8443/path?q=1#top  ", "sub.site.test", false},
        {"full:Site.test", "site.test", true},
        {"FULL: site.test", "site.test", true},
        {"domain:site.test", "site.test", false},
        {"*.site.test.", "site.test", false},
        {"*.*..site.test..", "site.test", false},
        {"site.test:", "site.test", false},
        {"site.test\\share", "site.test", false},
        {"a_b.test", "a_b.test", false},
        {u("пример.испытание"), "xn--e1afmkfd.xn--80akhbyknj4f", false},
        {u("пример。test"), "xn--e1afmkfd.test", false},
        {u("a．b｡test"), "a.b.test", false},
        {"mailto://x@y@site.test", "site.test", false},
    };
    for (const Case& c : cases) {
        const auto parsed = GeoUserRuleParse::parse(c.input);
        EXPECT_EQ(parsed, (GeoUserRuleParse{c.host, c.exact, std::nullopt})) << c.input.toStdString();
    }
}

TEST(GeoUserRuleParseTest, RefusesWithAReason) {
    const QString label63(63, QLatin1Char('a'));
    const QString label64(64, QLatin1Char('a'));
    const QString host254 = QStringList{label63, label63, label63, QString(62, 'b')}.join('.');
    const QString host253 = QStringList{label63, label63, label63, QString(61, 'b')}.join('.');
    ASSERT_EQ(host254.size(), 254);

    const std::pair<QString, std::optional<GeoUserRuleError>> cases[] = {
        {"   ", GeoUserRuleError::empty},
        {"full:", GeoUserRuleError::empty},
        {"https://", GeoUserRuleError::empty},
        {"*.", GeoUserRuleError::empty},
        {QString(2049, 'a'), GeoUserRuleError::invalid},
        {"site.test:http", GeoUserRuleError::invalid},
        {"[::1]", GeoUserRuleError::ip},
        {"::1", GeoUserRuleError::ip},
        {"https://[2001:db8::1]:443/", GeoUserRuleError::ip},
        {"192.0.2.1", GeoUserRuleError::ip},
        {"192.0.2.1:80", GeoUserRuleError::ip},
        {"site.123", GeoUserRuleError::ip},
        {"localhost", GeoUserRuleError::singleLabel},
        {u("пример"), GeoUserRuleError::singleLabel},
        {"a..b", GeoUserRuleError::invalid},
        {"-a.test", GeoUserRuleError::invalid},
        {"a-.test", GeoUserRuleError::invalid},
        {"a b.test", GeoUserRuleError::invalid},
        {"a!.test", GeoUserRuleError::invalid},
        {label64 + ".test", GeoUserRuleError::invalid},
        {label63 + ".test", std::nullopt},
        {host254, GeoUserRuleError::invalid},
        {host253, std::nullopt},
        {u("ü!.test"), GeoUserRuleError::invalid},  // the mapped label keeps "!"
    };
    for (const auto& [input, error] : cases) EXPECT_EQ(errorOf(input), error) << input.left(80).toStdString();
}

TEST(GeoUserRuleTest, JsonForm) {
    const GeoUserRule exact{"site.test", GeoDirection::proxy, true};
    EXPECT_EQ(dumpJson(exact.toJson(), -1), R"({"h":"site.test","d":"proxy","x":1})");
    EXPECT_EQ(dumpJson(GeoUserRule{"site.test", GeoDirection::direct, false}.toJson(), -1),
              R"({"h":"site.test","d":"direct"})");
    EXPECT_EQ(GeoUserRule::fromJson(exact.toJson()), exact);
    EXPECT_EQ(exact.entryText(), QStringLiteral("full:site.test"));

    const std::pair<const char*, std::optional<GeoUserRule>> cases[] = {
        {R"({"h":"Site.TEST","d":"direct"})", GeoUserRule{"site.test", GeoDirection::direct, false}},
        {R"({"h":"full:site.test","d":"direct"})", GeoUserRule{"site.test", GeoDirection::direct, true}},
        {R"({"h":"site.test","d":"direct","x":true})", GeoUserRule{"site.test", GeoDirection::direct, true}},
        {R"({"h":"site.test","d":"direct","x":1.0})", GeoUserRule{"site.test", GeoDirection::direct, true}},
        {R"({"h":"site.test","d":"direct","x":0})", GeoUserRule{"site.test", GeoDirection::direct, false}},
        {R"({"h":"site.test","d":"Direct"})", std::nullopt},
        {R"({"h":"site.test","d":1})", std::nullopt},
        {R"({"h":"site.test"})", std::nullopt},
        {R"({"h":["site.test"],"d":"proxy"})", std::nullopt},
        {R"({"h":"192.0.2.1","d":"proxy"})", std::nullopt},
        {R"(["site.test","proxy"])", std::nullopt},
    };
    for (const auto& [text, rule] : cases) EXPECT_EQ(GeoUserRule::fromJson(Json::parse(text)), rule) << text;
}

TEST(GeoUserRuleTest, StoredListsKeepTheFirstOfAHostAndAtMost200) {
    Json list = Json::array();
    for (int i = 0; i < 205; ++i)
        list.push_back(GeoUserRule{QStringLiteral("h%1.test").arg(i), GeoDirection::direct, false}.toJson());
    const GeoUserRuleList read = parseUserRules(list);
    ASSERT_EQ(read.rules.size(), 200);
    EXPECT_EQ(read.rules.back().host, QStringLiteral("h199.test"));
    EXPECT_EQ(read.dropped, 5);

    const GeoUserRuleList mixed = parseUserRules(
        Json::parse(R"([{"h":"A.test","d":"proxy"},{"h":"a.test","d":"direct"},7,{"h":"b.test","d":"direct"}])"));
    EXPECT_EQ(mixed.rules,
              (QList<GeoUserRule>{{"a.test", GeoDirection::proxy, false}, {"b.test", GeoDirection::direct, false}}));
    EXPECT_EQ(mixed.dropped, 2);
    EXPECT_EQ(encodeGeoUserRules(mixed.rules),
              QStringLiteral(R"([{"h":"a.test","d":"proxy"},{"h":"b.test","d":"direct"}])"));

    EXPECT_TRUE(parseUserRules(Json::object()).rules.isEmpty());
}

TEST(GeoUserRuleTest, ValidateNewRule) {
    QList<GeoUserRule> rules{{"a.test", GeoDirection::direct, false}};
    EXPECT_EQ(validateNewUserRule(rules, GeoUserRuleParse::parse("A.test")), GeoUserRuleError::duplicate);
    EXPECT_EQ(validateNewUserRule(rules, GeoUserRuleParse::parse("full:a.test")), GeoUserRuleError::duplicate);
    EXPECT_EQ(validateNewUserRule(rules, GeoUserRuleParse::parse("x")), GeoUserRuleError::singleLabel);
    EXPECT_EQ(validateNewUserRule(rules, GeoUserRuleParse::parse("b.test")), std::nullopt);
    while (rules.size() < kGeoMaxUserRules)
        rules << GeoUserRule{QStringLiteral("h%1.test").arg(rules.size()), {}, false};
    EXPECT_EQ(validateNewUserRule(rules, GeoUserRuleParse::parse("b.test")), GeoUserRuleError::limit);
}

TEST(GeoUserRuleTest, IpAddressText) {
    EXPECT_TRUE(isIpAddressText(" 192.0.2.1 "));
    EXPECT_TRUE(isIpAddressText("2001:db8::1"));
    EXPECT_FALSE(isIpAddressText("site.test"));
    EXPECT_FALSE(isIpAddressText(""));
}
