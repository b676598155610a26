#include "ChoiceTestRows.h"
#include "connect/TriedEntries.h"
#include "health/choice/EntryHelpers.h"
#include "health/choice/ProbeTargets.h"
#include "i18n/UiStrings.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vornak {
namespace {

using test::choiceRow;
using test::labelOf;
using test::RowSpec;

const QString kFlagNl = QStringLiteral("\U0001F1F3\U0001F1F1");

TEST(EntryDisplayName, LabelThenNameWithoutFlagThenCatalogueText) {
    const QString serverText = currentStrings()->serverLabel();
    struct Case {
        const char* what;
        QString name;
        QStringList tags;
        QString expected;
    };
    const QList<Case> cases = {
        {"place label wins", kFlagNl + QStringLiteral(" Amsterdam"), labelOf(QStringLiteral("Амстердам")),
         QStringLiteral("Амстердам")},
        {"two fields: the name decides",
         kFlagNl + QStringLiteral(" Amsterdam"),
         {QString(), QStringLiteral("VLESS")},
         QStringLiteral(" Amsterdam")},
        {"empty place field: the name decides",
         QStringLiteral("Oslo"),
         {QString(), QString(), QString()},
         QStringLiteral("Oslo")},
        {"only a flag: catalogue text", kFlagNl, {QString()}, serverText},
        {"one indicator and a letter stays whole",
         QStringLiteral("\U0001F1F3X Node"),
         {QString()},
         QStringLiteral("\U0001F1F3X Node")},
        {"three indicators: the first two go",
         kFlagNl + QStringLiteral("\U0001F1EA"),
         {QString()},
         QStringLiteral("\U0001F1EA")},
        {"empty name: catalogue text", QString(), {QString()}, serverText},
    };
    for (const Case& c : cases) {
        RowSpec spec;
        spec.name = c.name;
        spec.labelFields = c.tags;
        if (spec.labelFields == QStringList{QString()}) spec.labelFields = {QString(), QString()};
        EXPECT_EQ(entryDisplayName(choiceRow(spec)), c.expected) << c.what;
    }
}

TEST(TriedEntries, CountsPlacesOnce) {
    TriedEntries tried;
    EXPECT_FALSE(tried.add(QString()));
    EXPECT_TRUE(tried.add(QStringLiteral("Амстердам")));
    EXPECT_FALSE(tried.add(QStringLiteral("Амстердам")));  // a second entry of the same place
    EXPECT_TRUE(tried.add(QStringLiteral("Осло")));
    EXPECT_EQ(tried.count(), 2);
    EXPECT_TRUE(tried.clear());
    EXPECT_FALSE(tried.clear());
    EXPECT_EQ(tried.count(), 0);
}

TEST(BestByRank, SkipsIdsUnlessThatEmptiesThePool) {
    test::FakeClockFixture time;
    const RowSpec fast = test::spec(1, QStringLiteral("a")).withName(QStringLiteral("fast")).withDelay(50);
    const RowSpec slow = test::spec(2, QStringLiteral("b")).withName(QStringLiteral("slow")).withDelay(400);
    const RowSpec limit = test::spec(3, QStringLiteral("c"))
                              .withName(QStringLiteral("limit"))
                              .withLabel(labelOf(QStringLiteral("L"), false, true))
                              .withDelay(10);
    const RowSpec setting = test::spec(4, QStringLiteral("d"))
                                .withName(QStringLiteral("setting"))
                                .withDelay(5)
                                .withType(QStringLiteral("setting"));
    const QList<CoreConfigRow> rows{choiceRow(fast), choiceRow(slow), choiceRow(limit), choiceRow(setting)};
    const auto pick = [&](const QSet<qint64>& skip, bool limitPool) {
        const auto best = bestByRank(rows, skip, {}, limitPool, NetworkMode::open, {}, NetworkKind::unknown);
        return best ? best->id : 0;
    };
    EXPECT_EQ(pick({}, false), 1);
    EXPECT_EQ(pick({1}, false), 2);
    EXPECT_EQ(pick({1, 2}, false), 1);  // nothing left: the whole pool
    EXPECT_EQ(pick({}, true), 3);
    EXPECT_EQ(pick({3}, true), 3);
    EXPECT_EQ(poolRows({choiceRow(setting)}, false).size(), 0);
}

TEST(ParseProbePort, FirstRunOfDigits) {
    const QList<std::pair<QString, std::optional<int>>> cases = {
        {QStringLiteral("443"), 443},
        {QStringLiteral("443-445"), 443},
        {QStringLiteral(" port 8443 "), 8443},
        {QStringLiteral("65535"), 65535},
        {QStringLiteral("65536"), std::nullopt},
        {QStringLiteral("0"), std::nullopt},
        {QStringLiteral("00080"), 80},
        {QStringLiteral("12345678901"), std::nullopt},   // 11 digits: out of range
        {QStringLiteral("000000000443"), std::nullopt},  // 12 digits, whatever their value
        {QString(), std::nullopt},
        {QStringLiteral("auto"), std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseProbePort(text), expected) << text.toStdString();
}

TEST(TcpProbeTargets, WhichRowsGiveTargets) {
    const QList<CoreConfigRow> rows{
        choiceRow(test::spec(1, QStringLiteral("a"))
                      .withAddress(QStringLiteral(" Node.Example "))
                      .withPort(QStringLiteral("8443"))),
        choiceRow(test::spec(1, QStringLiteral("again")).withPort(QStringLiteral("1"))),  // repeated id
        choiceRow(test::spec(2, QStringLiteral("b")).withNetwork(QStringLiteral("xdrive"))),
        choiceRow(test::spec(3, QStringLiteral("c")).withNetwork(QStringLiteral("kcp"))),
        choiceRow(test::spec(4, QStringLiteral("d"))
                      .withProtocol(QStringLiteral("hysteria"))
                      .withNetwork(QStringLiteral("hysteria"))),
        choiceRow(test::spec(5, QStringLiteral("e")).withPort(QStringLiteral("0"))),
        choiceRow(test::spec(6, QStringLiteral("f")).withAddress(QStringLiteral("  "))),
        choiceRow(test::spec(7, QStringLiteral("g")).withType(QStringLiteral("setting"))),
        choiceRow(
            test::spec(8, QStringLiteral("h")).withNetwork(QStringLiteral("ws")).withSecurity(QStringLiteral("tls"))),
    };
    const QList<DirectProbeTarget> expected{
        {1, QStringLiteral("Node.Example"), 8443, true},
        {3, QStringLiteral("203.0.113.1"), 443, false},
        {4, QStringLiteral("203.0.113.1"), 443, false},
        {8, QStringLiteral("203.0.113.1"), 443, true},
    };
    EXPECT_EQ(tcpProbeTargetsOf(rows), expected);
}

TEST(EntryKeys, TransportLabelsAndNodeKeys) {
    struct Case {
        RowSpec spec;
        QString label;
        QString node;
    };
    const QList<Case> cases = {
        {test::spec(11, QStringLiteral("x1"))
             .withNetwork(QStringLiteral("xhttp"))
             .withSecurity(QStringLiteral("REALITY")),
         QStringLiteral("xhttp/reality"), QString()},
        {test::spec(12, QStringLiteral("r1"))
             .withAddress(QStringLiteral(" Node.EXAMPLE "))
             .withSecurity(QStringLiteral("tls")),
         QStringLiteral("raw/tls"), QStringLiteral("node.example")},
        {test::spec(13, QStringLiteral("w1")).withNetwork(QStringLiteral("ws")), QStringLiteral("ws/none"),
         QStringLiteral("203.0.113.1")},
        {test::spec(14, QStringLiteral("h1"))
             .withProtocol(QStringLiteral("hysteria"))
             .withNetwork(QStringLiteral("hysteria"))
             .withSecurity(QStringLiteral("tls")),
         QStringLiteral("hysteria"), QStringLiteral("203.0.113.1")},
        // No usable port: the tag names the node.
        {test::spec(15, QStringLiteral("p0")).withPort(QStringLiteral("0")), QStringLiteral("raw/none"),
         QStringLiteral("p0")},
        // xdrive is never connected directly: its tag names the node.
        {test::spec(16, QStringLiteral("xd")).withNetwork(QStringLiteral("xdrive")), QString(), QStringLiteral("xd")},
    };
    for (const Case& c : cases) {
        const CoreConfigRow row = choiceRow(c.spec);
        if (!c.label.isEmpty()) {
            EXPECT_EQ(entryTransportLabel(row), c.label) << c.spec.id;
        }
        if (!c.node.isEmpty()) {
            EXPECT_EQ(entryNodeKey(row), c.node) << c.spec.id;
        }
    }
    // Two labels on one server are one node.
    EXPECT_EQ(entryNodeKey(choiceRow(test::spec(21, QStringLiteral("t1")).withSecurity(QStringLiteral("tls")))),
              entryNodeKey(choiceRow(test::spec(22, QStringLiteral("t2")).withNetwork(QStringLiteral("ws")))));

    CoreConfigRow empty = choiceRow(test::spec(17, QStringLiteral("proxy")));
    empty.data = QString();
    EXPECT_EQ(entryTransportLabel(empty), QStringLiteral("unknown/none"));
    EXPECT_EQ(entryNodeKey(empty), QStringLiteral("row:17"));

    // A changed data text is read again, not served from the cache.
    CoreConfigRow changing = choiceRow(test::spec(18, QStringLiteral("proxy")).withNetwork(QStringLiteral("ws")));
    EXPECT_EQ(entryTransportLabel(changing), QStringLiteral("ws/none"));
    changing = choiceRow(test::spec(18, QStringLiteral("proxy"))
                             .withNetwork(QStringLiteral("grpc"))
                             .withSecurity(QStringLiteral("tls")));
    EXPECT_EQ(entryTransportLabel(changing), QStringLiteral("grpc/tls"));
}

TEST(EntryIdentity, OnlyForJudgeableEntriesWhileTheNetworkIsUp) {
    test::LinkKindHooks link;
    link.kind = NetworkKind::wifi;
    const CoreConfigRow row = choiceRow(test::spec(31, QStringLiteral("i1")).withSecurity(QStringLiteral("tls")));
    EXPECT_EQ(entryIdentity(row),
              (EntryIdentity{QStringLiteral("raw/tls"), QStringLiteral("203.0.113.1"), QStringLiteral("wifi")}));
    EXPECT_EQ(entryIdentity(row, QStringLiteral("cellular"))->link, QStringLiteral("cellular"));
    link.kind = NetworkKind::unknown;
    EXPECT_EQ(entryIdentity(row)->link, QStringLiteral("any"));
    const CoreConfigRow limit =
        choiceRow(test::spec(32, QStringLiteral("i2")).withLabel(labelOf(QStringLiteral("L"), false, true)));
    EXPECT_FALSE(entryIdentity(limit));
}

}  // namespace
}  // namespace vornak
