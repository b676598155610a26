#pragma once
// How the countries list arranges its items: the automatic row, the mobile network block, the two
// recent countries and all countries on a paid plan; free and locked countries on the free plan;
// only the matching countries while a search is typed; and the account note when there is
// nothing at all. Also the recent countries the list remembers after a pick.
#include "ui/screens/countries/CountryItems.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vornak {

class Preferences;
class UiStrings;

enum class CountrySectionKind { empty, automatic, metered, recent, all, free, locked };

struct CountrySectionRow {
    CountryItem item;
    bool freeSection = false;
    bool recent = false;
};

struct CountrySection {
    CountrySectionKind kind = CountrySectionKind::all;
    // Upper-cased; empty for the sections without a header (automatic, metered, empty).
    QString header;
    // The header sits close to the top of the list.
    bool firstHeader = false;
    QList<CountrySectionRow> rows;
};

QList<CountrySection> countryListSections(const QList<CountryItem>& items, bool planFree, const QString& query,
                                          const QStringList& recentKeys, const UiStrings& strings);

// A real country pick: not empty and not the automatic item.
bool isCountryPick(const QString& key);
// The picked key first, then the old keys without it, at most two; the old list when the key is
// no country pick.
QStringList recentCountriesWith(const QStringList& recent, const QString& key);
// Stores the new recent list after a pick of a country or of one of its servers; a failing read
// or write changes nothing.
void saveRecentCountry(Preferences& prefs, const QString& key);

}  // namespace vornak
