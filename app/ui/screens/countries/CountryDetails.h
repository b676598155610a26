#pragma once
// The facts of the country details sheet: the country shown, whether the tunnel runs there right
// now (then its live figures: time protected, public address, ping of the connection, the server
// that carries the traffic) and otherwise the country's best entry; and the copy for support
// made of the same facts.
#include "connect/DiagnosticsSummaryText.h"
#include "desktop/VpnActionState.h"
#include "ui/screens/countries/CountryItems.h"

#include <QString>
#include <optional>

namespace vornak {

class UiStrings;

struct CountryDetailsInput {
    // The country list's inputs of this build; its selected id and automatic item are set here.
    CountryListInput list;
    // The country asked for; none: the country of the connection.
    std::optional<QString> key;
    qint64 selectedEntryId = 0;
    QString selectedEntryName;
    std::optional<qint64> balancerEntryId;
    std::optional<QString> balancerEntryName;
    bool meteredMode = false;
    VpnActionState action = VpnActionState::idle;
    qint64 runningEntryId = 0;
    std::optional<QString> publicAddress;
    std::optional<qint64> connectionDelayMs;
    // When the connection started (ms since the epoch), if known, and now.
    std::optional<qint64> startedAtMs;
    qint64 nowMs = 0;
};

struct CountryDetails {
    std::optional<CountryItem> item;
    bool live = false;
    bool notResponding = false;
    QString title;
    QString uptimeLabel;
    QString uptime;
    std::optional<qint64> uptimeSeconds;
    QString ip;
    QString protocol;
    QString ping;
    QString server;

    // What the copy for support is made of (the public address stays out of it).
    DiagnosticsSummary summary() const;
};

CountryDetails countryDetailsOf(const CountryDetailsInput& input, const UiStrings& strings);

}  // namespace vornak
