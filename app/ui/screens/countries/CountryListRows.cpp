/*
 * Flattens the sections of the countries list into one run of rows and turns each row into the map
 * of values the view reads. countryListRows() works out texts, ids and flags once per row;
 * countryListRowMap() then only translates them into role values. The section name links the two,
 * since it is both the prefix of the row ids and a role of its own. countryListRoles() has to name
 * the same keys as the map. scrollTargetRow() finds the row marked during the flattening.
 */
#include "ui/screens/countries/CountryListRows.h"

#include "i18n/UiStrings.h"
#include "ui/screens/countries/CountryRowTexts.h"

namespace vornak {

// These names become part of the row ids, so two kinds must not share one. The empty result after
// the switch is for values outside the enum.
QString sectionKindName(CountrySectionKind kind) {
    switch (kind) {
        case CountrySectionKind::empty:
            return QStringLiteral("empty");
        case CountrySectionKind::automatic:
            return QStringLiteral("automatic");
        case CountrySectionKind::metered:
            return QStringLiteral("metered");
        case CountrySectionKind::recent:
            return QStringLiteral("recent");
        case CountrySectionKind::all:
            return QStringLiteral("all");
        case CountrySectionKind::free:
            return QStringLiteral("free");
        case CountrySectionKind::locked:
            return QStringLiteral("locked");
    }
    return {};
}

QList<CountryListRow> countryListRows(const QList<CountrySection>& sections, bool withDetails, const UiStrings& s) {
    QList<CountryListRow> rows;
    // Shared by all sections, so at most one row in the whole list becomes the scroll target.
    bool targetTaken = false;
    for (const CountrySection& section : sections) {
        const QString name = sectionKindName(section.kind);
        // These two kinds yield exactly one row, with the bare section name as its id. A header or
        // rows set on such a section are not read.
        if (section.kind == CountrySectionKind::empty || section.kind == CountrySectionKind::metered) {
            CountryListRow row;
            row.kind = section.kind == CountrySectionKind::empty ? CountryListRow::Kind::empty
                                                                 : CountryListRow::Kind::metered;
            row.section = section.kind;
            row.id = name;
            rows << row;
            continue;
        }
        if (!section.header.isEmpty()) {
            CountryListRow header;
            header.kind = CountryListRow::Kind::header;
            header.section = section.kind;
            header.id = name + QStringLiteral(":header");
            header.headerText = section.header;
            header.firstHeader = section.firstHeader;
            rows << header;
        }
        for (const CountrySectionRow& r : section.rows) {
            CountryListRow row;
            row.kind = r.item.isAuto ? CountryListRow::Kind::automatic : CountryListRow::Kind::country;
            row.section = section.kind;
            // The section prefix keeps ids distinct when a country is listed twice, as in
            // "recent:iso:de" and "all:iso:de".
            row.id = name + QLatin1Char(':') + r.item.key;
            row.item = r.item;
            row.freeSection = r.freeSection;
            row.recent = r.recent;
            row.subtitle = countryRowSubtitle(r.item, r.freeSection, s);
            row.initials = avatarInitials(r.item.title);
            if (r.item.lockedOnly()) row.planLabel = planLabelOfItem(r.item, s);
            row.label = countryRowLabel(r.item, r.freeSection, s);
            // Details are offered only for a country with entries of its own, outside the free
            // section. The automatic item and locked-only countries get neither the button nor its
            // label.
            row.details = withDetails && !r.item.isAuto && !r.item.lockedOnly() && !r.freeSection;
            if (row.details) row.detailsLabel = s.detailsLine(r.item.title);
            // A current country under the recent ones is passed over, so the list scrolls to its
            // row in a regular section. Only the first match is marked.
            if (!targetTaken && r.item.current && !r.recent) row.scrollTarget = targetTaken = true;
            rows << row;
        }
    }
    return rows;
}

namespace {
// The automatic row is "auto" here, while its section may be "automatic"; the two roles are not
// interchangeable.
QString kindName(CountryListRow::Kind kind) {
    switch (kind) {
        case CountryListRow::Kind::header:
            return QStringLiteral("header");
        case CountryListRow::Kind::automatic:
            return QStringLiteral("auto");
        case CountryListRow::Kind::metered:
            return QStringLiteral("metered");
        case CountryListRow::Kind::country:
            return QStringLiteral("country");
        case CountryListRow::Kind::empty:
            return QStringLiteral("empty");
    }
    return {};
}

// The status dot of an ordinary row: none for locked, free and unmeasured countries.
QString dotOf(const CountryListRow& row) {
    // Header, empty and metered rows carry no item, so that is tested before anything is read from
    // it.
    if (!row.item || row.item->isAuto || row.item->lockedOnly() || row.freeSection) return {};
    if (row.item->status == CountryStatus::works) return QStringLiteral("works");
    if (row.item->status == CountryStatus::notResponding) return QStringLiteral("silent");
    return {};
}
}  // namespace

// Each name here has a matching key in countryListRowMap(). A role added in one place must be
// added in the other too.
QByteArrayList countryListRoles() {
    return {"id",       "kind",       "section",   "headerText", "firstHeader", "key",     "title",
            "subtitle", "code",       "initials",  "isAuto",     "lockedOnly",  "planLabel", "freeSection",
            "recent",   "current",    "dot",       "label",      "details",     "detailsLabel", "scrollTarget"};
}

QVariantMap countryListRowMap(const CountryListRow& row) {
    // Rows without an item still fill each role, with empty texts and false, so the view need not
    // tell a missing value from an empty one.
    const CountryItem* item = row.item ? &*row.item : nullptr;
    return {
        {QStringLiteral("id"), row.id},
        {QStringLiteral("kind"), kindName(row.kind)},
        {QStringLiteral("section"), sectionKindName(row.section)},
        {QStringLiteral("headerText"), row.headerText},
        {QStringLiteral("firstHeader"), row.firstHeader},
        {QStringLiteral("key"), item ? item->key : QString()},
        {QStringLiteral("title"), item ? item->title : QString()},
        {QStringLiteral("subtitle"), row.subtitle},
        {QStringLiteral("code"), item ? item->countryCode.value_or(QString()) : QString()},
        {QStringLiteral("initials"), row.initials},
        {QStringLiteral("isAuto"), item && item->isAuto},
        {QStringLiteral("lockedOnly"), item && item->lockedOnly()},
        {QStringLiteral("planLabel"), row.planLabel},
        {QStringLiteral("freeSection"), row.freeSection},
        {QStringLiteral("recent"), row.recent},
        {QStringLiteral("current"), item && item->current && !item->lockedOnly()},
        {QStringLiteral("dot"), dotOf(row)},
        {QStringLiteral("label"), row.label},
        {QStringLiteral("details"), row.details},
        {QStringLiteral("detailsLabel"), row.detailsLabel},
        {QStringLiteral("scrollTarget"), row.scrollTarget},
    };
}

// Returns -1 when no row is marked, for example when the current country appears only among the
// recent ones.
int scrollTargetRow(const QList<CountryListRow>& rows) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].scrollTarget) return i;
    return -1;
}

}  // namespace vornak
