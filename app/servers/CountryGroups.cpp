#include "servers/CountryGroups.h"

#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"
#include "storage/Preferences.h"

#include <algorithm>

namespace vornak {

namespace {

int delayClass(qint64 delay) {
    switch (delayBandOf(delay)) {
        case DelayBand::measured:
            return 0;
        case DelayBand::notMeasured:
            return 1;
        case DelayBand::unavailable:
            break;
    }
    return 2;
}

void moveToFront(QList<CoreConfigRow>& rows, qint64 id) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) {
            rows.move(i, 0);
            return;
        }
    }
}

}  // namespace

QList<CoreConfigRow> rankRows(const QList<CoreConfigRow>& rows) {
    QList<CoreConfigRow> out = rows;
    std::stable_sort(out.begin(), out.end(), [](const CoreConfigRow& a, const CoreConfigRow& b) {
        const int ca = delayClass(a.delay);
        const int cb = delayClass(b.delay);
        if (ca != cb) return ca < cb;
        if (ca == 0) return a.delay < b.delay;
        if (ca == 1) return isAnchorLabel(a.tags) && !isAnchorLabel(b.tags);
        return false;
    });
    return out;
}

std::optional<BalancerGroup> buildBalancerGroup(const QList<CoreConfigRow>& rows, const CoreConfigRow& chosen,
                                                const std::function<bool(const CoreConfigRow&)>& isThrottled) {
    const QString key = countryGroupKeyOfRow(chosen);
    if (key.isEmpty()) return std::nullopt;
    QList<CoreConfigRow> ordinary;
    QList<CoreConfigRow> reserve;
    for (const CoreConfigRow& row : rows) {
        if (countryGroupKeyOfRow(row) != key) continue;
        (isReserveLabel(row.tags) ? reserve : ordinary) << row;
    }
    if (ordinary.size() + reserve.size() < 2) return std::nullopt;
    ordinary = rankRows(ordinary);
    reserve = rankRows(reserve);

    QList<CoreConfigRow> fresh;
    QList<CoreConfigRow> throttled;
    for (const CoreConfigRow& row : ordinary) (isThrottled && isThrottled(row) ? throttled : fresh) << row;
    moveToFront(fresh, chosen.id);
    moveToFront(throttled, chosen.id);
    moveToFront(reserve, chosen.id);

    BalancerGroup group;
    group.members = fresh + throttled + reserve;
    group.reserveCount = int(reserve.size());
    for (const CoreConfigRow& row : throttled) group.throttledIds.insert(row.id);

    const auto it = std::find_if(group.members.begin(), group.members.end(),
                                 [&](const CoreConfigRow& r) { return r.id == chosen.id; });
    const bool chosenThrottled = it != group.members.end() && group.throttledIds.contains(it->id);
    // A throttled pick yields the lead to a fresh row of its country when there is one.
    if (it == group.members.end() || (chosenThrottled && !fresh.isEmpty()))
        group.primary = group.members.first();
    else
        group.primary = *it;
    return group;
}

Json membersSnapshotJson(const std::vector<std::pair<QString, MemberRef>>& members) {
    Json map = Json::object();
    for (const auto& [key, member] : members)
        map[key.toStdString()] = Json{{"id", member.id}, {"name", jsonString(member.name)}};
    return Json{{"v", 1}, {"members", map}};
}

std::optional<QMap<QString, MemberRef>> parseMembersSnapshot(const Json& snapshot) {
    if (!snapshot.is_object()) return std::nullopt;
    const auto members = snapshot.find("members");
    if (members == snapshot.end() || !members->is_object()) return std::nullopt;
    QMap<QString, MemberRef> out;
    for (const auto& [tag, value] : members->items()) {
        if (!value.is_object()) continue;
        const auto id = value.find("id");
        const auto name = value.find("name");
        if (id == value.end() || !id->is_number_integer() || name == value.end() || !name->is_string()) continue;
        out.insert(QString::fromStdString(tag),
                   MemberRef{id->get<qint64>(), QString::fromStdString(name->get<std::string>())});
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

void loadCountryListSettings(CountryListView& view, Preferences* prefs) {
    Preferences& p = prefs ? *prefs : Preferences::instance();
    const auto recent = p.read(prefkeys::vnRecentCountries);
    const auto balance = p.read(prefkeys::vnBalanceByCountry);
    if (!recent || !balance) return;
    if (!view.isShown()) return;
    view.showCountryListSettings(*recent, *balance);
}

}  // namespace vornak
