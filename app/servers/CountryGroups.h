#pragma once
// Country groups: the entries of one country (limit and ordinary entries apart) that a balancer
// can spread traffic over, their ranking, and the snapshot of the members written for a run.
#include "common/Json.h"
#include "storage/DbRecords.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vornak {

class Preferences;

struct BalancerGroup {
    QList<CoreConfigRow> members;  // fresh ordinary rows, then throttled ones, then reserves
    int reserveCount = 0;
    QSet<qint64> throttledIds;
    CoreConfigRow primary;
};

// Measured delays first (lowest first), then rows without a measurement (anchors first), then
// unavailable rows; otherwise the input order.
QList<CoreConfigRow> rankRows(const QList<CoreConfigRow>& rows);

// The group of the chosen row's country, or none when it has no country or fewer than two rows.
std::optional<BalancerGroup> buildBalancerGroup(const QList<CoreConfigRow>& rows, const CoreConfigRow& chosen,
                                                const std::function<bool(const CoreConfigRow&)>& isThrottled);

struct MemberRef {
    qint64 id = 0;
    QString name;
    bool operator==(const MemberRef&) const = default;
};
// {"v": 1, "members": {key: {"id": .., "name": ..}}} in the given order.
Json membersSnapshotJson(const std::vector<std::pair<QString, MemberRef>>& members);
// The valid members of such a snapshot (an integer "id" and a text "name"; "v" is not read); none
// when the text is no object, has no "members" object or no valid member.
std::optional<QMap<QString, MemberRef>> parseMembersSnapshot(const Json& snapshot);

// The countries list view that shows the two country-list preferences.
class CountryListView {
public:
    virtual ~CountryListView() = default;
    virtual bool isShown() const = 0;
    virtual void showCountryListSettings(const QStringList& recentCountries, bool balanceByCountry) = 0;
};

// Hands both preferences to the view when it is still shown; a failing read leaves it as it was.
void loadCountryListSettings(CountryListView& view, Preferences* prefs = nullptr);

}  // namespace vornak
