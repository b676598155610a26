#pragma once
// The text form of public domain lists: one rule per line ("domain:shop.example @cn", "full:x.y",
// "keyword:ads", "regexp:^ad\.", "include:other-list @-cn", a bare name for a domain rule), "#"
// starting a comment. Parsing stops at the first bad line with its 1-based number.
#include "routing/GeoRuleEntries.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vornak {

class GeoListFormatException : public std::runtime_error {
public:
    GeoListFormatException(QString message, std::optional<int> line);
    QString message;
    std::optional<int> line;
    // "GeoListFormatException: <message>, строка <line>" (without the line part when unknown).
    QString toText() const;
};

// Another list named by "include:", with the attributes it selects and those it excludes. The name
// is kept as written; the community lists' tool upper-cases every name, so names match without
// regard to case.
struct GeoListInclude {
    QString name;
    QStringList attributes;
    QStringList negatedAttributes;
    bool operator==(const GeoListInclude&) const = default;
};

// One parsed line: nothing (blank or comment), an entry, or an include. An entry may also name
// other lists it belongs to ("&name", lower case): the community lists' way of adding one rule to
// several lists.
struct GeoRuleListLine {
    std::optional<GeoDomainEntry> entry;
    std::optional<GeoListInclude> include;
    QStringList affiliations;
    bool isEmpty() const { return !entry && !include; }
};

// Fails with "не-ASCII символ" or "непонятная строка".
GeoRuleListLine parseRuleListLine(const QString& line, int lineNumber);
// The entries in line order; an include fails with "include здесь недопустим".
QList<GeoDomainEntry> parseRuleListText(const QStringList& lines);

// A domain or full rule's value as the list holds it: lower case, without trailing dots, dotted
// labels of [a-z0-9_-], at most 253 characters; none otherwise.
std::optional<QString> normaliseHostValue(QStringView text);
// Whether the text, lower-cased, is a host value as above (without the length limit); `capitals`
// tells whether lower-casing changes it.
bool isHostValueAnyCase(QStringView text, bool* capitals = nullptr);

// Without one leading "full:" or "domain:".
QString stripHostPrefix(const QString& text);

// Four decimal parts of 0 to 255, as 4 bytes; none otherwise.
std::optional<QByteArray> parseIpv4Bytes(QStringView text);
// "<address>/<prefix>" as a range; none for anything else (a prefix beyond the address width, a
// missing address or prefix).
std::optional<GeoCidrEntry> parseCidrEntry(QStringView text);

}  // namespace vornak
