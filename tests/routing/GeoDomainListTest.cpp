#include "routing/GeoDomainList.h"
#include "routing/GeoEntryFilters.h"
#include "routing/GeoListParsers.h"
#include "routing/GeoRuleListText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

using namespace vornak;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

QStringList texts(const QList<GeoDomainEntry>& entries) {
    QStringList out;
    for (const auto& entry : entries) out << entry.toText();
    return out;
}

// The covering rule spelled out on plain entries: another domain entry of the same attribute key
// equal to one of the entry's parents (or, for a full entry, to its name).
bool coveredByParent(const GeoDomainEntry& entry, const std::set<std::pair<QString, QString>>& domains) {
    if (!entry.isDomainLike()) return false;
    QStringList candidates = domainSuffixes(entry.value());
    if (entry.type() == GeoEntryType::domain) candidates.removeFirst();
    for (const QString& candidate : candidates)
        if (domains.count({entry.attributeKey(), candidate})) return true;
    return false;
}

}  // namespace

TEST(GeoDomainListTest, SortsAndComparesAsTheEntriesDo) {
    // Values alike past the sixteen characters a sort key holds, characters at and above 0xFF in
    // and after the key, attribute lists that join to the same key, and every type.
    const QStringList values = {u("abcdefghijklmnopz"),
                                u("abcdefghijklmnopa"),
                                u("abcdefghijklmno"),
                                u("abcdefghijklmn"),
                                u("abcdefghijklmnop"),
                                u("abcdefghijklmn\u00ff"),
                                u("abcdefghijklmn\u0100"),
                                u("\u00fe"),
                                u("\u00ffb"),
                                u("\u0100"),
                                u("\U0001F600"),
                                u("\uFFFF"),
                                u(""),
                                u("a")};
    const QList<QStringList> attributeLists = {{}, {u("")}, {u("a")}, {u("a"), u("b")}, {u("a,b")}};
    QList<GeoDomainEntry> entries;
    std::mt19937 random(7);
    for (const QString& value : values)
        for (GeoEntryType type : {GeoEntryType::plain, GeoEntryType::regex, GeoEntryType::domain, GeoEntryType::full})
            for (const QStringList& attributes : attributeLists) entries << GeoDomainEntry(type, value, attributes);
    entries << entries.mid(0, 40);
    std::shuffle(entries.begin(), entries.end(), random);

    GeoDomainList list = GeoDomainList::from(entries);
    list.sort();
    QList<GeoDomainEntry> expected = entries;
    std::stable_sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(list.toEntries()), texts(expected));
    EXPECT_TRUE(list.isSorted());
    EXPECT_FALSE(list.isSortedDistinct());
    for (qsizetype i = 1; i < list.size(); ++i) {
        const GeoDomainEntry a = list.entry(i - 1), b = list.entry(i);
        EXPECT_EQ(list.compare(i - 1, i) < 0, a < b) << a.toText().toStdString() << " " << b.toText().toStdString();
        EXPECT_EQ(list.sameEntry(i - 1, list, i), a == b)
            << a.toText().toStdString() << " " << b.toText().toStdString();
    }

    // Each repeat goes, whether or not an entry that sorts alike but differs stands between.
    const qsizetype removed = list.removeRepeats();
    QList<GeoDomainEntry> distinct;
    for (const GeoDomainEntry& entry : expected)
        if (!distinct.contains(entry)) distinct << entry;
    EXPECT_EQ(texts(list.toEntries()), texts(distinct));
    EXPECT_EQ(removed, expected.size() - distinct.size());
    EXPECT_TRUE(list.isSortedDistinct());
}

TEST(GeoDomainListTest, NormalisesAsTheEntriesDo) {
    const QList<GeoDomainEntry> entries = {
        GeoDomainEntry(GeoEntryType::domain, u("Shop.Example..")),
        GeoDomainEntry(GeoEntryType::full, u("\u00c4RGER.de.")),
        GeoDomainEntry(GeoEntryType::plain, u("ADS.")),
        GeoDomainEntry(GeoEntryType::regex, u("^AD\\.")),
        GeoDomainEntry(GeoEntryType::full, u("\u0130stanbul.example")),
        GeoDomainEntry(GeoEntryType::domain, u("."), {u("cn")}),
    };
    GeoDomainList list = GeoDomainList::from(entries);
    list.normalise();
    QList<GeoDomainEntry> expected;
    for (const GeoDomainEntry& entry : entries) expected << entry.normalised();
    EXPECT_EQ(texts(list.toEntries()), texts(expected));
}

TEST(GeoDomainListTest, ValuesReadFromAListTextAreTheirOwnOnceSorted) {
    QString text = u("+.b.example\nA.Example\n+.c.example.\n# note\n");
    GeoDomainList list;
    parseMetaListInto(text, list);
    EXPECT_EQ(texts(list.toEntries()),
              (QStringList{u("domain:b.example"), u("full:a.example"), u("domain:c.example")}));

    list.sort();
    // The text it was read from may change or go now.
    text.fill(QLatin1Char('#'));
    text.clear();
    EXPECT_EQ(texts(list.toEntries()),
              (QStringList{u("domain:b.example"), u("domain:c.example"), u("full:a.example")}));

    // Appending or copying keeps values apart from any text as well.
    QString second = u("x.example\n");
    GeoDomainList other;
    parseMetaListInto(second, other);
    GeoDomainList joined = list;
    joined.append(other);
    second.fill(QLatin1Char('#'));
    EXPECT_EQ(joined.value(3), u("x.example"));
    // An entry appended again from the list itself, while the text it lies in grows.
    for (int i = 0; i < 100; ++i) joined.append(joined, 0);
    EXPECT_EQ(joined.value(joined.size() - 1), u("b.example"));
}

TEST(GeoDomainListTest, SuffixWalkVisitsTheSameTextsAsThePlainWalk) {
    for (const char* name : {"a.b.c", "a..b", ".a", "a.", "", "single", "x.y."}) {
        const QString value = u(name);
        for (bool fromParent : {false, true}) {
            QStringList plain, hashed;
            anyGeoSuffix(
                value,
                [&](QStringView suffix) {
                    plain << suffix.toString();
                    return false;
                },
                fromParent);
            GeoSuffixHash::anySuffix(
                value,
                [&](quint64 hash, QStringView suffix) {
                    EXPECT_EQ(hash, GeoSuffixHash::of(suffix)) << name;
                    hashed << suffix.toString();
                    return false;
                },
                fromParent);
            std::sort(plain.begin(), plain.end());
            std::sort(hashed.begin(), hashed.end());
            EXPECT_EQ(hashed, plain) << name << " " << fromParent;
        }
    }
}

TEST(GeoDomainListTest, DedupDropsExactlyTheEntriesAParentCovers) {
    // Many parents and children across attribute keys and types, so the parent table and the bit
    // sets in front of it are both well filled; checked against the rule on plain entries.
    std::mt19937 random(11);
    const QStringList labels = {u("a"), u("b"), u("cdn"), u("example"), u("com"), u("ru"), u("x-y"), u("0")};
    const QList<QStringList> attributeLists = {{}, {}, {}, {u("cn")}, {u("ads")}};
    QList<GeoDomainEntry> entries;
    for (int i = 0; i < 6000; ++i) {
        QStringList parts;
        const int depth = 1 + int(random() % 4);
        for (int d = 0; d < depth; ++d) parts << labels[random() % labels.size()];
        const GeoEntryType type = random() % 3 == 0 ? GeoEntryType::full : GeoEntryType::domain;
        entries << GeoDomainEntry(type, parts.join(QLatin1Char('.')), attributeLists[random() % attributeLists.size()]);
    }
    GeoDropped dropped;
    const QList<GeoDomainEntry> kept = dedupDomainEntries(entries, dropped);

    std::set<std::pair<QString, QString>> domains;
    for (const GeoDomainEntry& entry : entries)
        if (entry.type() == GeoEntryType::domain) domains.insert({entry.attributeKey(), entry.value()});
    QList<GeoDomainEntry> expected;
    for (const GeoDomainEntry& entry : entries)
        if (!coveredByParent(entry, domains)) expected << entry;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(texts(kept), texts(expected));
    EXPECT_EQ(dropped.dedup, entries.size() - expected.size());
    EXPECT_GT(dropped.dedup, 1000);
}
