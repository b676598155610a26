/*
 * Folds stored entries and plan-locked servers into the country items of the list. Each entry's
 * label is split once, its key picks the group, and each group becomes one item with title, city,
 * best entry, ping and status. Locked servers then join an item with the same key or form their
 * own, the items are sorted, and the automatic item is built last from the ordinary ones. The keys
 * of entries and of locked servers must keep the same form, or a country would show up twice. The
 * remaining functions derive plan labels, protocol texts and search matches from the finished
 * items.
 */
#include "ui/screens/countries/CountryItems.h"

#include "connect/EntryPlace.h"
#include "health/choice/EntryHelpers.h"
#include "health/choice/SkipRules.h"
#include "i18n/UiStrings.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"

#include <QStringList>
#include <algorithm>

namespace vornak {

namespace {

const QString kPaidRequired = QStringLiteral("paid_required");
const QString kCityPrefix = QStringLiteral("CITY:");

// The list shows a latency only below the "no answer" value; 9000 and above read as unmeasured.
bool listedLatency(qint64 delay) { return delay >= 1 && delay < kDelayNotMeasured; }

QString fallbackName(const UiStrings& s) { return s.serverLabel(); }

// The label's fields, split once per entry and build.
struct EntryLabel {
    // Borrowed from the caller: the row must outlive the label.
    const CoreConfigRow* row = nullptr;
    QStringList fields;
    // The text before the first separator, when a separator follows at a position above 0.
    std::optional<QString> firstField;

    explicit EntryLabel(const CoreConfigRow& r) : row(&r), fields(r.tags.split(QChar(kLabelSeparator))) {
        // A label without a separator, or one that begins with it, leaves firstField empty. Such
        // an entry gets no flag from its label and is grouped by its display name.
        const qsizetype at = r.tags.indexOf(QChar(kLabelSeparator));
        if (at > 0) firstField = r.tags.left(at).trimmed();
    }
    QString field(int index) const { return index < fields.size() ? fields[index].trimmed() : QString(); }

    std::optional<QString> flagCode() const {
        if (firstField) {
            const QString code = flagEmojiToCountryCode(*firstField);
            if (!code.isEmpty()) return code;
        }
        return std::nullopt;
    }
    // The flag of the first field, else a flag that opens the trimmed name.
    std::optional<QString> countryCode() const {
        // The flag in the name serves only the shown code. key() ignores it, so an entry with a
        // flag in its name alone has a code but is still grouped by display name.
        if (auto code = flagCode()) return code;
        // A flag emoji is two code points but four UTF-16 units, so the name is converted before
        // its first two are taken.
        const QList<uint> points = row->name.trimmed().toUcs4();
        if (points.size() < 2) return std::nullopt;
        const auto* units = reinterpret_cast<const char32_t*>(points.constData());
        const QString code = flagEmojiToCountryCode(QString::fromUcs4(units, 2));
        return code.isEmpty() ? std::nullopt : std::optional(code);
    }
    std::optional<QString> city() const {
        // Shorter labels have no city, even if some field carries the prefix. "CITY: Berlin" gives
        // "Berlin", and a bare "CITY:" gives none.
        if (fields.size() < 10) return std::nullopt;
        const QString value = field(labelfield::city);
        if (!value.startsWith(kCityPrefix)) return std::nullopt;
        const QString rest = value.mid(kCityPrefix.size()).trimmed();
        return rest.isEmpty() ? std::nullopt : std::optional(rest);
    }
    bool reserve() const { return fields.size() >= 4 && field(labelfield::reserve) == QLatin1String("R"); }
    QString key() const {
        if (auto code = flagCode()) return QStringLiteral("iso:") + code->toLower();
        return entryDisplayName(*row);
    }
};

// labels and entries run in parallel and hold at least one element once the group is filled, which
// is why first() can be called on them.
struct Group {
    QString key;
    QList<const EntryLabel*> labels;
    QList<CoreConfigRow> entries;
};

// Delays of 0, 120, 85 and 9000 give 85, since 0 and 9000 are not listed latencies. Without a
// listed one the result is none, not 0.
std::optional<qint64> bestPingOf(const QList<CoreConfigRow>& entries) {
    std::optional<qint64> best;
    for (const CoreConfigRow& e : entries)
        if (listedLatency(e.delay) && (!best || e.delay < *best)) best = e.delay;
    return best;
}

// The first non-empty place in a label of three fields or more wins. Failing that, the first
// entry's name without its flag is used, then the general server label.
QString titleOf(const Group& g, const UiStrings& s) {
    for (const EntryLabel* l : g.labels)
        if (l->fields.size() >= 3 && !l->field(labelfield::place).isEmpty()) return l->field(labelfield::place);
    const QString name = stripLeadingFlag(g.entries.first().name).trimmed();
    return name.isEmpty() ? fallbackName(s) : name;
}

CountryItem countryOf(const Group& g, const CountryListInput& in, bool autoCurrent, const UiStrings& s) {
    CountryItem item;
    item.key = g.key;
    item.entries = g.entries;
    item.title = titleOf(g, s);
    QStringList cities;
    for (const EntryLabel* l : g.labels) {
        if (!item.countryCode) item.countryCode = l->countryCode();
        if (const auto city = l->city(); city && !cities.contains(*city)) cities << *city;
    }
    if (item.countryCode) *item.countryCode = item.countryCode->toUpper();
    item.bestEntry = pickBestEntryOf(g.entries, in.routeHealth, in.networkMode, in.throttledTags, in.networkKind);
    // The ranking may pick nothing. The first entry stands in, so a country with entries has a
    // best entry.
    if (!item.bestEntry) item.bestEntry = g.entries.first();
    // A single distinct city stands for the whole country, even if some entries name none. With
    // several, the city of the best entry is shown, which may be none.
    if (cities.size() == 1) {
        item.city = cities.first();
    } else if (cities.size() > 1) {
        for (const EntryLabel* l : g.labels)
            if (l->row->id == item.bestEntry->id) item.city = l->city();
    }
    item.bestPingMs = bestPingOf(g.entries);
    item.status = countryStatusOf(g.entries, in.throttledTags);
    item.allReserve = std::all_of(g.labels.cbegin(), g.labels.cend(), [](const EntryLabel* l) { return l->reserve(); });
    // While the automatic item is the current one, the country holding the selected entry is not
    // marked, so the two are not highlighted together.
    if (!autoCurrent && in.selectedId)
        item.current = std::any_of(g.entries.cbegin(), g.entries.cend(),
                                   [&](const CoreConfigRow& e) { return e.id == *in.selectedId; });
    return item;
}

// Sort order: ordinary countries first, then those with reserve entries only, then the ones that
// are only locked.
int rankOf(const CountryItem& item) {
    if (item.lockedOnly()) return 2;
    return item.allReserve ? 1 : 0;
}

}  // namespace

// With automatic choice on and the metered mode switched on by hand, both fields are false. If
// automation switched it on, both are true.
AutoRule autoRuleOf(bool autoPick, bool meteredMode, bool meteredByAuto) {
    return {autoPick && (!meteredMode || meteredByAuto), meteredMode && meteredByAuto};
}

QString countryKeyOfEntry(const CoreConfigRow& row) { return EntryLabel(row).key(); }

// Must match EntryLabel::key(): a flag field of "DE" gives "iso:de" here as well. Without a flag,
// the server joins a country only if its country text equals that group's display name exactly.
QString countryKeyOfLocked(const LockedServer& server, const UiStrings& strings) {
    const QString flag = server.flag.trimmed().toLower();
    if (!flag.isEmpty()) return QStringLiteral("iso:") + flag;
    const QString country = server.country.trimmed();
    return country.isEmpty() ? fallbackName(strings) : country;
}

bool isThrottledEntry(const CoreConfigRow& row, const QSet<QString>& throttledTags) {
    // With no marks there is no need to work out the row's tag. A row without a tag counts as not
    // throttled.
    if (throttledTags.isEmpty()) return false;
    const auto tag = outboundTagOfRowCached(row);
    return tag && throttledTags.contains(*tag);
}

CountryStatus countryStatusOf(const QList<CoreConfigRow>& entries, const QSet<QString>& throttledTags) {
    // One listed latency is enough for works. notResponding needs each entry to be throttled or in
    // the unavailable band, so a single entry in another band makes the country unknown, as does
    // an empty list.
    bool allSilent = true;
    for (const CoreConfigRow& e : entries) {
        // A throttled entry counts as not responding, whatever it measured.
        if (isThrottledEntry(e, throttledTags)) continue;
        if (listedLatency(e.delay)) return CountryStatus::works;
        if (delayBandOf(e.delay) != DelayBand::unavailable) allSilent = false;
    }
    return !entries.isEmpty() && allSilent ? CountryStatus::notResponding : CountryStatus::unknown;
}

QList<CountryItem> countryListItems(const CountryListInput& in, const UiStrings& s) {
    // The groups keep pointers into this vector, so nothing may be added to it once grouping
    // begins.
    std::vector<EntryLabel> labels;
    labels.reserve(static_cast<size_t>(in.entries.size()));
    bool selectedIsLimit = false;
    for (const CoreConfigRow& row : in.entries) {
        // Limit entries form no country, but a selected one matters: it keeps the automatic item
        // from being current unless automation switched the metered mode on.
        if (isLimitEntry(row)) {
            if (in.selectedId && row.id == *in.selectedId) selectedIsLimit = true;
            continue;
        }
        labels.emplace_back(row);
    }
    const bool autoCurrent =
        in.autoRule.autoMayBeCurrent && (in.autoRule.meteredByAutomation || !selectedIsLimit);

    // Groups keep the order in which their first entries appear; groupAt maps a key to its index.
    QList<Group> groups;
    QHash<QString, qsizetype> groupAt;
    for (const EntryLabel& l : labels) {
        const QString key = l.key();
        auto it = groupAt.constFind(key);
        if (it == groupAt.constEnd()) {
            it = groupAt.insert(key, groups.size());
            groups.append(Group{key, {}, {}});
        }
        Group& g = groups[*it];
        g.labels << &l;
        g.entries << *l.row;
    }

    QList<CountryItem> items;
    items.reserve(groups.size());
    // items[i] belongs to groups[i] from here until the sort. The locked servers below rely on
    // this when they use groupAt to index items.
    for (const Group& g : groups) items << countryOf(g, in, autoCurrent, s);

    // Locked servers join their country, or stand as countries of their own after the others.
    QList<QString> lockedKeys;
    QHash<QString, QList<LockedServer>> lockedByKey;
    for (const LockedServer& server : in.lockedServers) {
        if (server.metered) continue;
        const QString key = countryKeyOfLocked(server, s);
        // A QHash has no fixed order, so lockedKeys remembers the order of first appearance.
        if (!lockedByKey.contains(key)) lockedKeys << key;
        lockedByKey[key] << server;
    }
    for (const QString& key : lockedKeys) {
        const QList<LockedServer>& servers = lockedByKey[key];
        if (const auto at = groupAt.constFind(key); at != groupAt.constEnd()) {
            items[*at].lockedServers = servers;
            continue;
        }
        CountryItem locked;
        locked.key = key;
        // Title and code come from the first server of the key, even if later ones differ.
        const QString country = servers.first().country.trimmed();
        locked.title = country.isEmpty() ? fallbackName(s) : country;
        const QString flag = servers.first().flag.trimmed();
        if (!flag.isEmpty()) locked.countryCode = flag.toUpper();
        locked.lockedServers = servers;
        items << locked;
    }

    // Within a rank, countries that do not respond go last. The sort is stable, so the others keep
    // their incoming order: A silent, B works, C unknown becomes B, C, A.
    std::stable_sort(items.begin(), items.end(), [](const CountryItem& a, const CountryItem& b) {
        const int ra = rankOf(a);
        const int rb = rankOf(b);
        if (ra != rb) return ra < rb;
        return a.status != CountryStatus::notResponding && b.status == CountryStatus::notResponding;
    });

    if (!in.includeAuto) return items;
    // These pointers refer to elements of items, so everything read through them must be done
    // before the prepend at the end.
    QList<const CountryItem*> ordinary;
    for (const CountryItem& item : items)
        if (!item.lockedOnly()) ordinary << &item;
    // With fewer than two usable countries there is nothing to choose between, so no automatic
    // item is added.
    if (ordinary.size() < 2) return items;

    CountryItem automatic;
    automatic.key = kAutoItemKey;
    automatic.title = s.autoLabel();
    automatic.isAuto = true;
    for (const CountryItem* c : ordinary) automatic.entries << c->entries;
    const auto ranked = pickBestEntryWhere(automatic.entries, in.routeHealth, false, in.networkMode, in.throttledTags,
                                           in.networkKind);
    automatic.bestEntry = ranked ? ranked : std::optional(automatic.entries.first());
    automatic.current = autoCurrent;
    const auto titleHolding = [&ordinary](qint64 id) -> std::optional<QString> {
        for (const CountryItem* c : ordinary)
            for (const CoreConfigRow& e : c->entries)
                if (e.id == id) return c->title;
        return std::nullopt;
    };
    // While automatic choice is current, the country of the selected entry is named, otherwise
    // that of the ranked pick. If the ranking found nothing, the first entry still becomes
    // bestEntry but names no country.
    if (autoCurrent && in.selectedId) automatic.autoCountry = titleHolding(*in.selectedId);
    if (!automatic.autoCountry && ranked) automatic.autoCountry = titleHolding(ranked->id);
    automatic.bestPingMs = bestPingOf(automatic.entries);
    automatic.status = countryStatusOf(automatic.entries, in.throttledTags);
    items.prepend(automatic);
    return items;
}

QString planLabelOfLocked(const LockedServer& server, const UiStrings& s) {
    const QString plan = server.plan.trimmed().toUpper();
    if (!plan.isEmpty()) return plan;
    if (server.reason == kPaidRequired) return s.proBadge();
    return QStringLiteral("PRO");
}

// When the servers carry different labels, the first one locked with the paid reason decides, and
// without such a server the first in the list.
QString planLabelOfItem(const CountryItem& item, const UiStrings& s) {
    if (item.lockedServers.isEmpty()) return QStringLiteral("PRO");
    const QString first = planLabelOfLocked(item.lockedServers.first(), s);
    const bool same = std::all_of(item.lockedServers.cbegin(), item.lockedServers.cend(),
                                  [&](const LockedServer& l) { return planLabelOfLocked(l, s) == first; });
    if (same) return first;
    for (const LockedServer& l : item.lockedServers)
        if (l.reason == kPaidRequired) return planLabelOfLocked(l, s);
    return first;
}

QString lockedSectionTitle(const QList<CountryItem>& items, const UiStrings& s) {
    std::optional<QString> label;
    bool single = true;
    for (const CountryItem& item : items) {
        if (!item.lockedOnly()) continue;
        const QString own = planLabelOfItem(item, s);
        if (!label)
            label = own;
        else if (*label != own)
            single = false;
    }
    // No locked-only item, or two different labels among them, gives the general paid plan title.
    return label && single ? s.inPlanName(*label) : s.onPaidPlan();
}

QString protocolTextOfTags(const QString& tags, const UiStrings& s) {
    const QStringList fields = tags.split(QChar(kLabelSeparator));
    // split() returns at least one field even for an empty text, so fields[0] exists.
    QString text = (fields.size() >= 2 ? fields[1] : fields[0]).trimmed();
    if (text.contains(limitMarker())) text.replace(limitMarker(), QStringLiteral("· ") + s.limitedTag());
    return text;
}

bool matchesCountryQuery(const CountryItem& item, const QString& query, const UiStrings& s) {
    const QString q = query.trimmed().toLower();
    // A blank query keeps each item. A locked-only item has no entries to search, so it can be
    // found by its title only.
    if (q.isEmpty()) return true;
    if (item.title.toLower().contains(q)) return true;
    if (item.city && item.city->toLower().contains(q)) return true;
    return std::any_of(item.entries.cbegin(), item.entries.cend(), [&](const CoreConfigRow& e) {
        return stripLeadingFlag(e.name).toLower().contains(q) || protocolTextOfTags(e.tags, s).toLower().contains(q);
    });
}

}  // namespace vornak
