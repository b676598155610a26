/*
 * Sorts a flat list of country items into the ordered sections of the countries list, and
 * maintains the stored list of recent picks. The section builder sets the automatic item apart,
 * filters the countries by the query and then takes either the free-plan or the paid-plan path.
 * Recent picks are read, reordered and written back in one go, and the same limit of two applies
 * to storing and to showing them.
 */
#include "ui/screens/countries/CountrySections.h"

#include "i18n/UiStrings.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
constexpr int kRecentKept = 2;

CountrySection section(CountrySectionKind kind, const QString& header, bool first) {
    CountrySection s;
    s.kind = kind;
    s.header = header.toUpper();
    s.firstHeader = first;
    return s;
}
}  // namespace

QList<CountrySection> countryListSections(const QList<CountryItem>& items, bool planFree, const QString& query,
                                          const QStringList& recentKeys, const UiStrings& s) {
    // Both the pointer and the list below point into `items`, so nothing is copied until a row is
    // made.
    const CountryItem* automatic = nullptr;
    QList<const CountryItem*> countries;
    for (const CountryItem& item : items) {
        if (item.isAuto)
            automatic = &item;
        else
            countries << &item;
    }
    // A search without a match does not end here: the free plan then returns no sections, the paid
    // plan an `all` section without rows.
    if (countries.isEmpty() && !automatic) return {section(CountrySectionKind::empty, {}, false)};

    const bool searching = !query.trimmed().isEmpty();
    QList<const CountryItem*> filtered;
    for (const CountryItem* c : countries)
        if (!searching || matchesCountryQuery(*c, query, s)) filtered << c;

    QList<CountrySection> out;
    if (planFree) {
        CountrySection free = section(CountrySectionKind::free, s.freeCountryLabel(), true);
        QList<CountryItem> lockedItems;
        for (const CountryItem* c : filtered) {
            if (c->lockedOnly())
                lockedItems << *c;
            else
                free.rows << CountrySectionRow{*c, true, false};
        }
        if (!free.rows.isEmpty()) out << free;
        // The locked header counts as the first one only when no free section stands above it.
        if (!lockedItems.isEmpty()) {
            CountrySection locked =
                section(CountrySectionKind::locked, lockedSectionTitle(lockedItems, s), free.rows.isEmpty());
            for (const CountryItem& c : lockedItems) locked.rows << CountrySectionRow{c, false, false};
            out << locked;
        }
        return out;
    }

    if (!searching) {
        if (automatic) {
            CountrySection row = section(CountrySectionKind::automatic, {}, false);
            row.rows << CountrySectionRow{*automatic, false, false};
            out << row;
        }
        out << section(CountrySectionKind::metered, {}, false);
        CountrySection recent = section(CountrySectionKind::recent, s.recentCountries(), !automatic);
        // The limit is applied before the lookup, so a key that is gone or locked-only leaves its
        // place empty instead of letting an older key move up.
        for (const QString& key : recentKeys.mid(0, kRecentKept)) {
            for (const CountryItem* c : countries) {
                if (c->key != key) continue;
                if (!c->lockedOnly()) recent.rows << CountrySectionRow{*c, false, true};
                break;
            }
        }
        if (!recent.rows.isEmpty()) out << recent;
    }
    CountrySection all = section(CountrySectionKind::all, s.allCountries(), searching || !automatic);
    for (const CountryItem* c : filtered) all.rows << CountrySectionRow{*c, false, false};
    out << all;
    return out;
}

bool isCountryPick(const QString& key) { return !key.isEmpty() && key != kAutoItemKey; }

// With [A, B] stored, picking C gives [C, A, B], cut to [C, A]; picking B gives [B, A] without a
// duplicate.
QStringList recentCountriesWith(const QStringList& recent, const QString& key) {
    const QString picked = key.trimmed();
    if (!isCountryPick(picked)) return recent.mid(0, kRecentKept);
    QStringList out{picked};
    for (const QString& old : recent)
        if (old != picked) out << old;
    return out.mid(0, kRecentKept);
}

void saveRecentCountry(Preferences& prefs, const QString& key) {
    if (!isCountryPick(key.trimmed())) return;
    const auto stored = prefs.read(prefkeys::vnRecentCountries);
    // Going on after a failed read would replace the stored list with one made from the new key
    // alone.
    if (!stored) return;
    (void)prefs.write(prefkeys::vnRecentCountries, recentCountriesWith(*stored, key));
}

}  // namespace vornak
