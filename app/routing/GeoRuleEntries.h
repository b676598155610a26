#pragma once
// The two kinds of routing list entries: a domain rule (keyword, regular expression, domain with
// its subdomains, or one exact name) and an address range. Rule packs compile lists of a million
// entries, so both are small values: a domain entry is its value and a sorted attribute list
// (implicitly shared, usually empty), an address range sits in 18 bytes without heap memory.
// Containment tests never compare entries pairwise: a name is looked up suffix by suffix in hash
// sets (GeoSuffixTextSet), which hash a name and all its suffixes in one pass.
#include "routing/GeoEnums.h"
#include "routing/GeoSuffixSets.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace vornak {

// The type's number in the site list file: plain 0, regex 1, domain 2, full 3.
inline int geoEntryTypeNumber(GeoEntryType type) { return static_cast<int>(type); }
std::optional<GeoEntryType> geoEntryTypeFromNumber(quint64 number);
// "keyword:", "regexp:", "domain:", "full:".
QString geoEntryPrefix(GeoEntryType type);

// Calls `test` with the name and then with the text after each of its dots, in order (a.b.c:
// a.b.c, b.c, c), and stops at the first true. `fromParent` skips the name itself.
template <typename Test>
bool anyGeoSuffix(QStringView name, Test&& test, bool fromParent = false) {
    if (!fromParent && test(name)) return true;
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] == QLatin1Char('.') && test(name.mid(i + 1))) return true;
    return false;
}
// The host and each suffix after a dot, in order.
QStringList domainSuffixes(const QString& host);

class GeoDomainEntry {
public:
    // The attributes become a sorted set here, so two entries that differ only in the order their
    // attributes were given are the same entry, in memory and in a written file.
    GeoDomainEntry(GeoEntryType type, QString value, QStringList attributes = {});
    // Lower-cases the value unless it is a regular expression; strips every trailing dot from a
    // domain or full value.
    static GeoDomainEntry normalised(GeoEntryType type, const QString& value, QStringList attributes = {});
    GeoDomainEntry normalised() const;

    GeoEntryType type() const { return type_; }
    const QString& value() const { return value_; }
    // Sorted ascending, without repeats.
    const QStringList& attributes() const { return attributes_; }
    // The attributes joined with ",": the group an entry belongs to when duplicates are removed.
    QString attributeKey() const { return attributes_.join(QLatin1Char(',')); }
    bool isDomainLike() const { return type_ == GeoEntryType::domain || type_ == GeoEntryType::full; }

    // "domain:shop.example @cn".
    QString toText() const;

    bool operator==(const GeoDomainEntry& other) const {
        return type_ == other.type_ && value_ == other.value_ && attributes_ == other.attributes_;
    }
    // By type number, then value (by character code), then attribute key.
    friend bool operator<(const GeoDomainEntry& a, const GeoDomainEntry& b);
    std::size_t hash() const;

private:
    QString value_;
    QStringList attributes_;
    GeoEntryType type_;
};

class GeoCidrEntry {
public:
    // Fails with an argument error: "ip" ("длина адреса") unless 4 or 16 bytes; "prefix" ("длина
    // префикса") outside 0 to 8 × the address length.
    static GeoCidrEntry create(QByteArrayView address, qint64 prefix);
    // The same checks as a value: none where create fails.
    static std::optional<GeoCidrEntry> tryCreate(QByteArrayView address, qint64 prefix);

    QByteArray address() const;
    QByteArrayView addressBytes() const {
        return QByteArrayView(reinterpret_cast<const char*>(bytes_.data()), length_);
    }
    int addressLength() const { return length_; }
    bool isIpv6() const { return length_ == 16; }
    int prefix() const { return prefix_; }
    // Both of one family, `other` at least as narrow, and their first prefix() bits equal.
    bool contains(const GeoCidrEntry& other) const;
    // Prefix below 8 (IPv4) or below 16 (IPv6).
    bool isWide() const { return prefix_ < (isIpv6() ? 16 : 8); }
    // "10.0.0.0/8", "2001:db8::/32" (shortest IPv6 form, lower case).
    QString toText() const;

    bool operator==(const GeoCidrEntry&) const = default;
    // IPv4 before IPv6, then by address bytes, then by prefix.
    friend bool operator<(const GeoCidrEntry& a, const GeoCidrEntry& b);
    std::size_t hash() const;

private:
    GeoCidrEntry() = default;
    std::array<quint8, 16> bytes_{};  // unused bytes stay zero, so whole-array comparison is exact
    quint8 length_ = 4;
    quint8 prefix_ = 0;
};

class GeoDomainList;

// The values of a list's domain and full entries, to ask whether another entry is covered.
class GeoHostIndex {
public:
    GeoHostIndex() = default;
    explicit GeoHostIndex(const QList<GeoDomainEntry>& entries) { fill(entries); }
    explicit GeoHostIndex(const GeoDomainList& entries) { fill(entries); }
    void fill(const QList<GeoDomainEntry>& entries);
    void fill(const GeoDomainList& entries);
    // A domain entry: one of its value's suffixes is an indexed domain. A full entry: its value is
    // an indexed full name, or one of its suffixes an indexed domain. Keywords and expressions:
    // never.
    bool covers(const GeoDomainEntry& entry) const { return covers(entry.type(), entry.value()); }
    bool covers(GeoEntryType type, QStringView value) const;

private:
    void add(GeoEntryType type, QStringView value);
    GeoSuffixTextSet domains_;
    GeoSuffixTextSet fulls_;
};

}  // namespace vornak

template <>
struct std::hash<vornak::GeoDomainEntry> {
    std::size_t operator()(const vornak::GeoDomainEntry& e) const noexcept { return e.hash(); }
};
template <>
struct std::hash<vornak::GeoCidrEntry> {
    std::size_t operator()(const vornak::GeoCidrEntry& e) const noexcept { return e.hash(); }
};
