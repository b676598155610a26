#include "i18n/LocaleRules.h"

#include <QLocale>

namespace vornak {

namespace {

bool& monthNamesDisabled() {
    static bool value = false;
    return value;
}

struct MonthDayPattern {
    const char* localeName;
    QLocale::Language language;
    const char16_t* pattern;  // {d} day, {MMMM} month name, {M} month number
};

// The month-and-day forms ("MMMMd") of the locales the catalogue formats dates for.
constexpr MonthDayPattern kPatterns[] = {
    {"ru", QLocale::Russian, u"{d} {MMMM}"},
    {"en_US", QLocale::English, u"{MMMM} {d}"},
    {"zh", QLocale::Chinese, u"{M}月{d}日"},
    {"zh_TW", QLocale::Chinese, u"{M}月{d}日"},
    {"uk", QLocale::Ukrainian, u"{d} {MMMM}"},
    {"tr", QLocale::Turkish, u"{d} {MMMM}"},
    {"fa", QLocale::Persian, u"{d} {MMMM}"},
    {"es", QLocale::Spanish, u"{d} de {MMMM}"},
};

const MonthDayPattern* patternFor(const QString& localeName) {
    for (const auto& p : kPatterns)
        if (localeName == QLatin1String(p.localeName)) return &p;
    return nullptr;
}

}  // namespace

QString pluralSlavic(qint64 n, const QString& one, const QString& few, const QString& many) {
    const qint64 m = n < 0 ? -n : n;
    const qint64 d = m % 10;
    const qint64 h = m % 100;
    if (d == 1 && h != 11) return one;
    if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return few;
    return many;
}

QString pluralSpanish(qint64 n, const QString& one, const QString& other) { return n == 1 || n == -1 ? one : other; }

bool monthNamesAvailable(const QString& localeName) {
    if (monthNamesDisabled()) return false;
    const MonthDayPattern* p = patternFor(localeName);
    if (!p) return false;
    const QLocale locale(QString::fromLatin1(p->localeName));
    return locale.language() == p->language && !locale.monthName(1, QLocale::LongFormat).isEmpty();
}

void setMonthNamesDisabledForTesting(bool disabled) { monthNamesDisabled() = disabled; }

QString monthDayText(const QDateTime& dateTime, const QString& localeName,
                     const std::function<QString(const QDate&)>& fallback) {
    const QDate date = dateTime.toLocalTime().date();
    const MonthDayPattern* p = patternFor(localeName);
    if (!p || !monthNamesAvailable(localeName) || !date.isValid()) return fallback(date);
    const QLocale locale(QString::fromLatin1(p->localeName));
    QString out = QString::fromUtf16(p->pattern);
    // QString::number writes ASCII digits whatever the locale, Persian included.
    out.replace(QLatin1String("{MMMM}"), locale.monthName(date.month(), QLocale::LongFormat));
    out.replace(QLatin1String("{M}"), QString::number(date.month()));
    out.replace(QLatin1String("{d}"), QString::number(date.day()));
    return out;
}

QString stripFinalFullStop(const QString& text) {
    if (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x3002))) return text.left(text.size() - 1);
    return text;
}

QString appDisplayName() { return QStringLiteral("VORNAK"); }

}  // namespace vornak
