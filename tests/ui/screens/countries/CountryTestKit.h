#pragma once
// Stored entries and locked servers shaped as the session leaves them, for the country list's tests.
#include "servers/EntryLabels.h"
#include "servers/LockedServers.h"
#include "storage/DbRecords.h"
#include "support/StoredOutbound.h"

#include <QStringList>
#include <ostream>

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace vornak::test {

// A flag emoji for two letters.
inline QString flag(const char* code) { return countryFlag(QString::fromLatin1(code)); }

// The label fields, joined by the unit separator.
inline QString label(const QStringList& fields) { return fields.join(QChar(kLabelSeparator)); }

// An outbound entry: `fields` its label, the outbound tag "t<id>".
inline CoreConfigRow entry(qint64 id, const QStringList& fields, qint64 delay = 9000, const QString& name = QString()) {
    CoreConfigRow row;
    row.id = id;
    row.name = name.isEmpty() ? QStringLiteral("server-%1").arg(id) : name;
    row.type = QStringLiteral("outbound");
    row.tags = label(fields);
    const QByteArray tag = QByteArrayLiteral("t") + QByteArray::number(id);
    row.data = storedOutboundData(vlessOutbound(tag.constData(), "198.51.100.7", 443));
    row.delay = delay;
    row.subId = 1;
    return row;
}

// An entry of a country by its flag: flag, protocol, place (and the city when given).
inline CoreConfigRow countryEntry(qint64 id, const char* code, const QString& place, qint64 delay = 9000,
                                  const QString& city = QString(), const QString& protocol = QStringLiteral("VLESS")) {
    QStringList fields{flag(code), protocol, place};
    if (!city.isEmpty()) {
        while (fields.size() < 9) fields << QString();
        fields << QStringLiteral("CITY:") + city;
    }
    return entry(id, fields, delay);
}

inline LockedServer locked(const char* tag, const char* code, const QString& country, const QString& plan = {},
                           bool metered = false, const QString& reason = {}) {
    LockedServer s;
    s.tag = QString::fromLatin1(tag);
    s.name = QStringLiteral("locked ") + s.tag;
    s.country = country;
    s.flag = QString::fromLatin1(code);
    s.metered = metered;
    s.protocol = QStringLiteral("VLESS");
    s.plan = plan;
    s.reason = reason;
    return s;
}

}  // namespace vornak::test
