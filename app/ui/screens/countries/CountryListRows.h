#pragma once
// The country list as the QML list draws it: one flat row per header, automatic item, mobile network
// block, country and empty note, each row carrying its section, its texts and its marks, and an
// identity that stays the same across rebuilds.
#include "ui/screens/countries/CountrySections.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vornak {

class UiStrings;

struct CountryListRow {
    enum class Kind { header, automatic, metered, country, empty };
    Kind kind = Kind::country;
    CountrySectionKind section = CountrySectionKind::all;
    // Stable across rebuilds: the section and the item's key.
    QString id;
    QString headerText;
    bool firstHeader = false;
    std::optional<CountryItem> item;
    bool freeSection = false;
    bool recent = false;
    QString subtitle;
    QString initials;
    QString planLabel;
    QString label;
    // The details button follows the row.
    bool details = false;
    QString detailsLabel;
    // The first row of a current item outside the recent section: the list scrolls to it.
    bool scrollTarget = false;
};

// `withDetails`: the list opens details (the tab and the sheet; never the side panel).
QList<CountryListRow> countryListRows(const QList<CountrySection>& sections, bool withDetails,
                                      const UiStrings& strings);
QString sectionKindName(CountrySectionKind kind);

// The row as the list's model holds it: "id", "kind" (header, auto, metered, country, empty),
// "section", "headerText", "firstHeader", "key", "title", "subtitle", "code", "initials",
// "isAuto", "lockedOnly", "planLabel", "freeSection", "recent", "current", "dot" (works, silent or
// none), "label", "details", "detailsLabel", "scrollTarget".
QVariantMap countryListRowMap(const CountryListRow& row);
QByteArrayList countryListRoles();
// The row the list scrolls to, or -1.
int scrollTargetRow(const QList<CountryListRow>& rows);

}  // namespace vornak
