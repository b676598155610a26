#pragma once
// What the rows of the country lists say: the latency as shown (a damped figure with a tone), the
// initials of an avatar without a flag and of a protocol badge, the subtitles and the labels a
// screen reader announces. Initials count code points, so a letter outside the first plane or a
// flag is never cut in half.
#include "ui/screens/countries/CountryItems.h"

#include <QString>

namespace vornak {

class UiStrings;

// The figure a latency is shown as: 7.5 % of the measured delay, never more than 300, at least 1
// for any delay above 0 (0 for none).
qint64 displayedPingMs(qint64 delay);

enum class PingTone { success, warning, danger, tertiary };
VORNAK_ENUM_TRAITS(PingTone, {E::success, "success", "success"}, {E::warning, "warning", "warning"},
                   {E::danger, "danger", "danger"}, {E::tertiary, "tertiary", "tertiary"})

struct PingDisplay {
    QString text;
    PingTone tone = PingTone::tertiary;
    bool operator==(const PingDisplay&) const = default;
};
PingDisplay pingDisplay(qint64 delay, const UiStrings& strings);

// Up to two initials of a title without whitespace, digits and separators; "··" when none is left.
QString avatarInitials(const QString& title);
// The protocol badge of a server row: "SS" for Shadowsocks, else the first letters of the first
// "·"-part; "··" when it has no Latin or Cyrillic capital.
QString protocolBadgeInitials(const QString& protocolText);
// The name a server row shows: the entry's name without its flag, else the first part of its
// protocol text, else the catalogue's word for a connection.
QString serverRowName(const CoreConfigRow& entry, const UiStrings& strings);

// The line under a country's title: the automatic choice and where it points, "not responding"
// outside the free section, else the city.
QString countryRowSubtitle(const CountryItem& item, bool freeSection, const UiStrings& strings);
// What a screen reader announces for a row (one button).
QString countryRowLabel(const CountryItem& item, bool freeSection, const UiStrings& strings);

}  // namespace vornak
