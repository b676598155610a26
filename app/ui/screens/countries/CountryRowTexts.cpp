/*
 * Turns delays, names and country items into the short texts of the rows. Each function is pure:
 * it works from its arguments and picks the first case that fits, so the order of the tests is the
 * rule. The subtitle and the screen reader's label treat the free section alike, letting it hide a
 * "not responding" state.
 */
#include "ui/screens/countries/CountryRowTexts.h"

#include "i18n/UiStrings.h"
#include "servers/DelayBand.h"
#include "servers/EntryLabels.h"

#include <QStringList>

namespace vornak {

namespace {

const QString kNoInitials = QStringLiteral("··");
const QString kNoValue = QStringLiteral("—");

bool droppedFromInitials(char32_t cp) {
    if (QChar::isSpace(cp) || QChar::isDigit(cp)) return true;
    static const std::u32string dropped = U"·,.|/\\_-–—";
    return dropped.find(cp) != std::u32string::npos;
}

// Text without a middle dot comes back whole: "A · B" gives "A", and "A" gives "A".
QString firstDotPart(const QString& text) { return text.section(QChar(0x00B7), 0, 0).trimmed(); }

}  // namespace

// Examples: 20 gives (6000 + 2000) / 4000 = 2, and 5 gives 0, which the lower bound lifts to 1.
// The early return at 4000 also keeps huge delays from overflowing the multiplication.
qint64 displayedPingMs(qint64 delay) {
    if (delay <= 0) return 0;
    if (delay >= 4000) return 300;
    // delay × 300 / 4000, halves rounded up.
    return std::max<qint64>(1, (delay * 300 + 2000) / 4000);
}

// The tone follows the measured delay, not the damped figure: 500 is shown as 38 yet gets the
// warning tone, and 800 is shown as 60 with the danger tone.
PingDisplay pingDisplay(qint64 delay, const UiStrings& s) {
    if (delayBandOf(delay) == DelayBand::unavailable) return {s.serverNotResponding(), PingTone::danger};
    if (delay < 1 || delay >= kDelayNotMeasured) return {kNoValue, PingTone::tertiary};
    const QString text = s.millisecondsValue(static_cast<int>(displayedPingMs(delay)));
    if (delay < 400) return {text, PingTone::success};
    if (delay < 800) return {text, PingTone::warning};
    return {text, PingTone::danger};
}

// Filtering comes before cutting, so "St. Lucia" gives "ST" and "U.S. 1" gives "US".
QString avatarInitials(const QString& title) {
    std::u32string kept;
    for (const char32_t cp : title.toUcs4())
        if (!droppedFromInitials(cp)) kept.push_back(cp);
    if (kept.empty()) return kNoInitials;
    const qsizetype n = kept.size() == 1 ? 1 : 2;
    return QString::fromUcs4(kept.data(), n).toUpper();
}

// Upper-casing first lets small letters count: "WireGuard" gives "WI". The SS test must precede
// the letter scan, which would turn "Shadowsocks" into "SH".
QString protocolBadgeInitials(const QString& protocolText) {
    const QString part = firstDotPart(protocolText).toUpper();
    if (part.startsWith(QLatin1String("SHADOW")) || part.startsWith(QLatin1String("SS"))) return QStringLiteral("SS");
    QString letters;
    for (const QChar c : part)
        if ((c >= u'A' && c <= u'Z') || (c >= u'А' && c <= u'Я')) letters += c;
    if (letters.isEmpty()) return kNoInitials;
    return letters.left(2);
}

QString serverRowName(const CoreConfigRow& entry, const UiStrings& s) {
    const QString name = stripLeadingFlag(entry.name).trimmed();
    if (!name.isEmpty()) return name;
    const QString protocol = firstDotPart(protocolTextOfTags(entry.tags, s));
    return protocol.isEmpty() ? s.connectionSection() : protocol;
}

QString countryRowSubtitle(const CountryItem& item, bool freeSection, const UiStrings& s) {
    if (item.isAuto) {
        const QString fastest = s.fastestRightNow();
        return item.autoCountry ? fastest + QStringLiteral(" · ") + *item.autoCountry : fastest;
    }
    if (item.status == CountryStatus::notResponding && !freeSection) return s.notRespondingStatus();
    return item.city.value_or(QString());
}

QString countryRowLabel(const CountryItem& item, bool freeSection, const UiStrings& s) {
    QString label;
    if (item.isAuto) {
        label = s.autoFastestNow(item.autoCountry.value_or(QString()));
    } else {
        // The city joins the title before any status is added, giving for example "Germany,
        // Berlin".
        const QString place = item.city ? item.title + QStringLiteral(", ") + *item.city : item.title;
        QString status;
        // The first match wins: a locked item names its plan whatever its status, and the free
        // section's tag hides both health states.
        if (item.lockedOnly())
            status = s.availableInPlan(planLabelOfItem(item, s));
        else if (freeSection)
            status = s.freeCountryTag();
        else if (item.status == CountryStatus::works)
            status = s.routeWorkingBadge();
        else if (item.status == CountryStatus::notResponding)
            status = s.serverNotResponding();
        label = status.isEmpty() ? place : s.placeWithStatus(place, status);
    }
    // A locked item is not announced as selected, even when it is marked current.
    return item.current && !item.lockedOnly() ? s.selectedItemLabel(label) : label;
}

}  // namespace vornak
