#include "servers/CountryGroups.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const QString US = QString(QChar(kLabelSeparator));

// A row of country `cc` ("" for none) with the given marks.
CoreConfigRow row(qint64 id, qint64 delay, const QString& cc, bool reserve = false, bool anchor = false,
                  bool limit = false) {
    CoreConfigRow r;
    r.id = id;
    r.name = QStringLiteral("e%1").arg(id);
    r.type = QStringLiteral("outbound");
    r.delay = delay;
    QStringList f{QString(),
                  limit ? QString::fromUtf8("VLESS · Лимит") : QStringLiteral("VLESS"),
                  QStringLiteral("Place"),
                  reserve ? QStringLiteral("R") : QString(),
                  QString(),
                  QString(),
                  QString(),
                  cc.isEmpty() ? QString() : QStringLiteral("CC:") + cc,
                  anchor ? QStringLiteral("AN") : QString()};
    r.tags = f.join(US);
    return r;
}

QList<qint64> ids(const QList<CoreConfigRow>& rows) {
    QList<qint64> out;
    for (const auto& r : rows) out << r.id;
    return out;
}

}  // namespace

TEST(CountryGroupsTest, DelayBands) {
    const std::pair<qint64, DelayBand> cases[] = {
        {-5, DelayBand::notMeasured},     {0, DelayBand::notMeasured}, {1, DelayBand::measured},
        {120, DelayBand::measured},       {8999, DelayBand::measured}, {9000, DelayBand::notMeasured},
        {9001, DelayBand::measured},      {9999, DelayBand::measured}, {10000, DelayBand::unavailable},
        {250000, DelayBand::unavailable},
    };
    for (const auto& [delay, band] : cases) EXPECT_EQ(delayBandOf(delay), band) << delay;
    // A real 9000 ms answer must not read back as "not measured".
    EXPECT_EQ(storedMeasuredDelay(9000), 8999);
    EXPECT_TRUE(isMeasuredDelay(storedMeasuredDelay(9000)));
    EXPECT_EQ(storedMeasuredDelay(120), 120);
    EXPECT_EQ(storedMeasuredDelay(10000), 10000);
}

TEST(CountryGroupsTest, Ranking) {
    const QList<CoreConfigRow> rows = {
        row(1, 10000, QStringLiteral("NL")),
        row(2, 9000, QStringLiteral("NL")),
        row(3, 300, QStringLiteral("NL")),
        row(4, 0, QStringLiteral("NL"), false, true),
        row(5, 120, QStringLiteral("NL")),
        row(6, -1, QStringLiteral("NL")),
        row(7, 9001, QStringLiteral("NL")),
        row(8, 120, QStringLiteral("NL")),
        row(9, 9000, QStringLiteral("NL"), false, true),
        row(10, 20000, QStringLiteral("NL")),
    };
    EXPECT_EQ(ids(rankRows(rows)), (QList<qint64>{5, 8, 3, 7, 4, 9, 2, 6, 1, 10}));
}

TEST(CountryGroupsTest, BalancerGroups) {
    const auto never = [](const CoreConfigRow&) { return false; };
    const CoreConfigRow nl1 = row(1, 300, QStringLiteral("NL"));
    const CoreConfigRow nl2 = row(2, 100, QStringLiteral("NL"));
    const CoreConfigRow nlReserve = row(3, 50, QStringLiteral("NL"), true);
    const CoreConfigRow nlLimit = row(4, 40, QStringLiteral("NL"), false, false, true);
    const CoreConfigRow de = row(5, 10, QStringLiteral("DE"));
    const CoreConfigRow noCountry = row(6, 10, QString());

    // Fewer than two rows in the country, or no country at all: no group.
    EXPECT_FALSE(buildBalancerGroup({nl1, nlLimit, de}, nl1, never));
    EXPECT_FALSE(buildBalancerGroup({noCountry, row(7, 10, QString())}, noCountry, never));

    auto pair = buildBalancerGroup({nl1, nlReserve, de, nlLimit}, nl1, never);
    ASSERT_TRUE(pair);
    EXPECT_EQ(ids(pair->members), (QList<qint64>{1, 3}));
    EXPECT_EQ(pair->reserveCount, 1);
    EXPECT_EQ(pair->primary.id, 1);
    EXPECT_TRUE(pair->throttledIds.isEmpty());

    // The chosen row leads its part even when it ranks lower.
    auto chosenFirst = buildBalancerGroup({nl2, nl1, nlReserve}, nl1, never);
    ASSERT_TRUE(chosenFirst);
    EXPECT_EQ(ids(chosenFirst->members), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(chosenFirst->primary.id, 1);

    // A throttled pick gives the lead to the best fresh row and leads the throttled part.
    const CoreConfigRow nl8 = row(8, 500, QStringLiteral("NL"));
    const auto throttled = [](const CoreConfigRow& r) { return r.id == 1 || r.id == 8; };
    auto shifted = buildBalancerGroup({nl8, nl1, nl2, nlReserve}, nl1, throttled);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(ids(shifted->members), (QList<qint64>{2, 1, 8, 3}));
    EXPECT_EQ(shifted->primary.id, 2);
    EXPECT_EQ(shifted->throttledIds, (QSet<qint64>{1, 8}));

    // Everything throttled: the pick keeps the lead.
    auto allThrottled = buildBalancerGroup({nl1, nl2}, nl1, [](const CoreConfigRow&) { return true; });
    ASSERT_TRUE(allThrottled);
    EXPECT_EQ(allThrottled->primary.id, 1);

    // A chosen row that is not among the rows: the first member leads.
    auto absent = buildBalancerGroup({nl1, nl2}, row(99, 10, QStringLiteral("NL")), never);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->primary.id, 2);

    // Limit entries form their own group.
    const CoreConfigRow nlLimit2 = row(9, 30, QStringLiteral("NL"), false, false, true);
    auto limits = buildBalancerGroup({nl1, nlLimit, nl2, nlLimit2}, nlLimit, never);
    ASSERT_TRUE(limits);
    EXPECT_EQ(ids(limits->members), (QList<qint64>{4, 9}));
}

TEST(CountryGroupsTest, MembersSnapshot) {
    EXPECT_EQ(dumpJson(membersSnapshotJson({}), -1), R"({"v":1,"members":{}})");
    EXPECT_EQ(
        dumpJson(membersSnapshotJson({{QStringLiteral("tag:nl-2"), {12, QStringLiteral("Амстердам")}},
                                      {QStringLiteral("tag:nl-1"), {11, QStringLiteral("Rotterdam")}}}),
                 -1),
        QString::fromUtf8(
            R"({"v":1,"members":{"tag:nl-2":{"id":12,"name":"Амстердам"},"tag:nl-1":{"id":11,"name":"Rotterdam"}}})")
            .toStdString());
}

namespace {
class FakeCountryList : public CountryListView {
public:
    bool shown = true;
    int draws = 0;
    QStringList recent;
    bool balance = false;
    bool isShown() const override { return shown; }
    void showCountryListSettings(const QStringList& r, bool b) override {
        ++draws;
        recent = r;
        balance = b;
    }
};
}  // namespace

TEST(CountryGroupsTest, CountryListSettings) {
    test::TempAppDir dir;
    KeyValueStore store(dir.file(QStringLiteral("prefs.json")));
    Preferences prefs(store);
    FakeCountryList view;
    loadCountryListSettings(view, &prefs);
    EXPECT_EQ(view.draws, 1);
    EXPECT_TRUE(view.recent.isEmpty());
    EXPECT_FALSE(view.balance);

    ASSERT_TRUE(prefs.write(prefkeys::vnRecentCountries, QStringList{QStringLiteral("NL"), QStringLiteral("DE")}));
    ASSERT_TRUE(prefs.write(prefkeys::vnBalanceByCountry, true));
    loadCountryListSettings(view, &prefs);
    EXPECT_EQ(view.recent, (QStringList{QStringLiteral("NL"), QStringLiteral("DE")}));
    EXPECT_TRUE(view.balance);

    view.shown = false;
    loadCountryListSettings(view, &prefs);
    EXPECT_EQ(view.draws, 2);

    // A value of another kind fails the read; the view keeps what it shows.
    view.shown = true;
    ASSERT_TRUE(store.writeText(QStringLiteral("vnBalanceByCountry"), QStringLiteral("yes")));
    loadCountryListSettings(view, &prefs);
    EXPECT_EQ(view.draws, 2);
}

TEST(CountryGroupsTest, MembersSnapshotReadsBackWhatIsWrittenAndSkipsMalformedMembers) {
    const Json written = membersSnapshotJson({{QStringLiteral("anchorProxy"), {4, QStringLiteral("Рига")}},
                                              {QStringLiteral("p2"), {7, QStringLiteral("Берлин")}}});
    const auto read = parseMembersSnapshot(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value(QStringLiteral("anchorProxy")), (MemberRef{4, QStringLiteral("Рига")}));
    EXPECT_EQ(read->value(QStringLiteral("p2")), (MemberRef{7, QStringLiteral("Берлин")}));

    struct Case {
        const char* what;
        const char* text;
        QStringList tags;  // empty: none
    };
    const Case cases[] = {
        {"an id that is text is skipped", R"({"members":{"a":{"id":"7","name":"x"},"b":{"id":2,"name":"y"}}})", {"b"}},
        {"a name that is no text is skipped", R"({"members":{"a":{"id":1,"name":5},"b":{"id":2,"name":"y"}}})", {"b"}},
        {"a member that is no object is skipped", R"({"v":9,"members":{"a":3,"b":{"id":2,"name":"y"}}})", {"b"}},
        {"no valid member", R"({"members":{"a":{"id":1.5,"name":"x"}}})", {}},
        {"members that are no object", R"({"members":[1,2]})", {}},
        {"no object at all", R"([1])", {}},
    };
    for (const Case& c : cases) {
        const auto parsed = parseMembersSnapshot(parseJson(std::string_view(c.text)).value());
        if (c.tags.isEmpty()) {
            EXPECT_FALSE(parsed) << c.what;
            continue;
        }
        ASSERT_TRUE(parsed) << c.what;
        EXPECT_EQ(parsed->keys(), c.tags) << c.what;
    }
}
