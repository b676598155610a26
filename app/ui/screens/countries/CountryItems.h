#pragma once
// The countries list does not show stored entries one by one: it folds them into countries (by
// their flag, else by their display name), attaches the plan-locked servers of the same country,
// adds the automatic item on top when there are two countries or more, and orders the lot. Pure
// computation over the inputs of one build; the list, the home side data, the details sheet, the
// server list, the repair sheet's upsell and the check of all countries all read these items.
#include "common/EnumTraits.h"
#include "servers/LockedServers.h"
#include "servers/NetworkVerdicts.h"
#include "servers/RouteHealthMemory.h"
#include "storage/DbRecords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace vornak {

class UiStrings;

enum class CountryStatus { works, notResponding, unknown };
VORNAK_ENUM_TRAITS(CountryStatus, {E::works, "works", "works"}, {E::notResponding, "notResponding", "notResponding"},
                   {E::unknown, "unknown", "unknown"})

inline const QString kAutoItemKey = QStringLiteral("auto");

struct CountryItem {
    // "iso:xx" for a country known by its flag, else the group's display name; "auto" for the
    // automatic item.
    QString key;
    QString title;
    std::optional<QString> countryCode;  // two upper-case letters
    std::optional<QString> city;
    QList<CoreConfigRow> entries;
    QList<LockedServer> lockedServers;
    std::optional<CoreConfigRow> bestEntry;
    std::optional<qint64> bestPingMs;  // 1..8999 only
    CountryStatus status = CountryStatus::unknown;
    bool allReserve = false;
    bool current = false;
    bool isAuto = false;
    std::optional<QString> autoCountry;

    // Seen but not usable: only plan-locked servers.
    bool lockedOnly() const { return entries.isEmpty() && !lockedServers.isEmpty(); }
    bool operator==(const CountryItem&) const = default;
};

// When the automatic item may be the current one: automatic choice is on and the mobile network
// mode is off or was switched on by automation; and whether that mode came from automation.
struct AutoRule {
    bool autoMayBeCurrent = false;
    bool meteredByAutomation = false;
};
AutoRule autoRuleOf(bool autoPick, bool meteredMode, bool meteredByAuto);

struct CountryListInput {
    QList<CoreConfigRow> entries;
    QList<LockedServer> lockedServers;
    bool includeAuto = false;
    std::optional<qint64> selectedId;  // none matches nothing
    AutoRule autoRule;
    QSet<QString> throttledTags;
    QHash<QString, RouteHealthRecord> routeHealth;
    NetworkMode networkMode = NetworkMode::unknown;
    NetworkKind networkKind = NetworkKind::unknown;
};

QList<CountryItem> countryListItems(const CountryListInput& input, const UiStrings& strings);

// "iso:xx" when the label's first field is exactly a flag (and more fields follow), else the
// entry's display name. Not the check-all grouping key of the session rows.
QString countryKeyOfEntry(const CoreConfigRow& row);
QString countryKeyOfLocked(const LockedServer& server, const UiStrings& strings);
// The entry's outbound tag is under an active throttle mark.
bool isThrottledEntry(const CoreConfigRow& row, const QSet<QString>& throttledTags);
CountryStatus countryStatusOf(const QList<CoreConfigRow>& entries, const QSet<QString>& throttledTags);

// The plan label a locked server shows ("PRO" when it names none).
QString planLabelOfLocked(const LockedServer& server, const UiStrings& strings);
QString planLabelOfItem(const CountryItem& item, const UiStrings& strings);
// "In PRO" when the locked-only items share one label, else "On a paid plan".
QString lockedSectionTitle(const QList<CountryItem>& items, const UiStrings& strings);

// The protocol text of a label (field 1, else field 0), the limit marker in the interface language.
QString protocolTextOfTags(const QString& tags, const UiStrings& strings);
// The search: the trimmed, lower-cased query in the title, the city, an entry's name or protocol.
bool matchesCountryQuery(const CountryItem& item, const QString& query, const UiStrings& strings);

}  // namespace vornak
