#pragma once
// Rules that the texts of every locale share: plural forms, the month-and-day date, the final full
// stop and the app's display name.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace vornak {

// East Slavic rule (Russian, Ukrainian): 1, 21, 101 → one; 2–4, 22 → few; 0, 5–20, 111 → many.
QString pluralSlavic(qint64 n, const QString& one, const QString& few, const QString& many);
// Spanish and English: one for 1 and -1, other for everything else.
QString pluralSpanish(qint64 n, const QString& one, const QString& other);

// The month-and-day form of `dateTime` in local time for a date-format locale name ("ru",
// "en_US", "zh", "zh_TW", "uk", "tr", "fa", "es"): the full month name and the day with ASCII
// digits. When the month names for that locale are not available, `fallback` builds the text from
// the local date instead.
QString monthDayText(const QDateTime& dateTime, const QString& localeName,
                     const std::function<QString(const QDate&)>& fallback);
// Whether month names are at hand for the locale name (tests may switch the data off).
bool monthNamesAvailable(const QString& localeName);
void setMonthNamesDisabledForTesting(bool disabled);

// Drops one final "." or "。".
QString stripFinalFullStop(const QString& text);

// The name the app shows for itself.
QString appDisplayName();

}  // namespace vornak
