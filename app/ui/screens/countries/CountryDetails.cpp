#include "ui/screens/countries/CountryDetails.h"

#include "connect/EntryPlace.h"
#include "i18n/UiStrings.h"
#include "servers/EntryLabels.h"
#include "ui/screens/countries/CountryRowTexts.h"

namespace vornak {

namespace {

const QString kNoValue = QStringLiteral("—");

QString orNoValue(const QString& text) { return text.trimmed().isEmpty() ? kNoValue : text; }

std::optional<CoreConfigRow> storedEntry(const QList<CoreConfigRow>& entries, qint64 id) {
    if (id == 0) return std::nullopt;
    for (const CoreConfigRow& e : entries)
        if (e.id == id) return e;
    return std::nullopt;
}

QString pingTextOf(std::optional<qint64> delay, const UiStrings& s) {
    return delay ? pingDisplay(*delay, s).text : kNoValue;
}

}  // namespace

DiagnosticsSummary CountryDetails::summary() const {
    DiagnosticsSummary d;
    d.placeLine = title;
    d.serverName = server == kNoValue ? QString() : server;
    d.protocolLine = protocol == kNoValue ? QString() : protocol;
    d.latencyText = ping == kNoValue ? QString() : ping;
    d.timeLabel = uptimeLabel;
    d.connectedSeconds = uptimeSeconds;
    return d;
}

CountryDetails countryDetailsOf(const CountryDetailsInput& in, const UiStrings& s) {
    CountryListInput list = in.list;
    list.includeAuto = false;
    list.selectedId = in.selectedEntryId;
    const QList<CountryItem> items = countryListItems(list, s);

    // The entry that carries the traffic: the balancer's member, else the running entry, else
    // the selected one.
    const qint64 connectionId = in.balancerEntryId   ? *in.balancerEntryId
                                : in.runningEntryId != 0 ? in.runningEntryId
                                                         : in.selectedEntryId;
    std::optional<CoreConfigRow> connection = storedEntry(in.list.entries, connectionId);
    if (!connection) connection = storedEntry(in.list.entries, in.selectedEntryId);
    const std::optional<QString> connectionKey =
        connection ? std::optional(countryKeyOfEntry(*connection)) : std::nullopt;
    const std::optional<QString> key = in.key ? in.key : connectionKey;

    CountryDetails d;
    if (key)
        for (const CountryItem& item : items)
            if (item.key == *key) d.item = item;
    d.live = in.action == VpnActionState::connected && !in.meteredMode && key && connectionKey && *key == *connectionKey;
    d.notResponding = !d.live && d.item && d.item->status == CountryStatus::notResponding;

    if (d.item)
        d.title = d.item->city ? d.item->title + QStringLiteral(" · ") + *d.item->city : d.item->title;
    else
        d.title = connection ? entryDisplayName(*connection) : kNoValue;
    d.uptimeLabel = s.protectedForLabel();

    std::optional<CoreConfigRow> shown;
    if (d.live) {
        shown = connection;
        const QString name = in.balancerEntryName ? *in.balancerEntryName : in.selectedEntryName;
        d.server = orNoValue(stripLeadingFlag(name).trimmed());
        d.ping = pingTextOf(in.connectionDelayMs && *in.connectionDelayMs >= 1 ? in.connectionDelayMs : std::nullopt, s);
        d.ip = orNoValue(in.publicAddress.value_or(QString()));
        if (in.startedAtMs) d.uptimeSeconds = std::max<qint64>(0, (in.nowMs - *in.startedAtMs) / 1000);
    } else {
        if (d.item) shown = d.item->bestEntry;
        d.server = shown ? orNoValue(stripLeadingFlag(shown->name).trimmed()) : kNoValue;
        d.ping = pingTextOf(d.item ? d.item->bestPingMs : std::nullopt, s);
        d.ip = kNoValue;
    }
    d.protocol = shown ? orNoValue(protocolTextOfTags(shown->tags, s)) : kNoValue;
    d.uptime = d.uptimeSeconds ? connectedClockText(*d.uptimeSeconds) : kNoValue;
    return d;
}

}  // namespace vornak
