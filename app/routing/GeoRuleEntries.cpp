#include "routing/GeoRuleEntries.h"

#include "routing/GeoDomainList.h"
#include "routing/GeoErrors.h"

#include <algorithm>
#include <cstring>

namespace vornak {

std::optional<GeoEntryType> geoEntryTypeFromNumber(quint64 number) {
    if (number > quint64(GeoEntryType::full)) return std::nullopt;
    return static_cast<GeoEntryType>(number);
}

QString geoEntryPrefix(GeoEntryType type) {
    switch (type) {
        case GeoEntryType::plain:
            return QStringLiteral("keyword:");
        case GeoEntryType::regex:
            return QStringLiteral("regexp:");
        case GeoEntryType::domain:
            return QStringLiteral("domain:");
        case GeoEntryType::full:
            return QStringLiteral("full:");
    }
    return {};
}

QStringList domainSuffixes(const QString& host) {
    QStringList out;
    anyGeoSuffix(host, [&](QStringView suffix) {
        out << suffix.toString();
        return false;
    });
    return out;
}

// --- Domain entries ---

GeoDomainEntry::GeoDomainEntry(GeoEntryType type, QString value, QStringList attributes)
    : value_(std::move(value)), attributes_(std::move(attributes)), type_(type) {
    if (attributes_.size() > 1) {
        std::sort(attributes_.begin(), attributes_.end());
        attributes_.erase(std::unique(attributes_.begin(), attributes_.end()), attributes_.end());
    }
}

GeoDomainEntry GeoDomainEntry::normalised(GeoEntryType type, const QString& value, QStringList attributes) {
    if (type == GeoEntryType::regex) return GeoDomainEntry(type, value, std::move(attributes));
    QString text = value.toLower();
    if (type == GeoEntryType::domain || type == GeoEntryType::full) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char('.')) --end;
        text.truncate(end);
    }
    return GeoDomainEntry(type, std::move(text), std::move(attributes));
}

GeoDomainEntry GeoDomainEntry::normalised() const {
    // Most values arrive normalised already; keep their shared text then.
    if (type_ == GeoEntryType::regex) return *this;
    bool clean = !(isDomainLike() && value_.endsWith(QLatin1Char('.')));
    for (qsizetype i = 0; clean && i < value_.size(); ++i) {
        const QChar c = value_[i];
        if (c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) clean = false;
    }
    return clean ? *this : normalised(type_, value_, attributes_);
}

QString GeoDomainEntry::toText() const {
    QString out = geoEntryPrefix(type_) + value_;
    for (const QString& attribute : attributes_) out += QStringLiteral(" @") + attribute;
    return out;
}

bool operator<(const GeoDomainEntry& a, const GeoDomainEntry& b) {
    if (a.type_ != b.type_) return a.type_ < b.type_;
    if (const int c = QString::compare(a.value_, b.value_); c != 0) return c < 0;
    if (a.attributes_.isEmpty() && b.attributes_.isEmpty()) return false;
    return a.attributeKey() < b.attributeKey();
}

std::size_t GeoDomainEntry::hash() const { return qHashMulti(0, static_cast<int>(type_), value_, attributes_); }

// --- Address ranges ---

std::optional<GeoCidrEntry> GeoCidrEntry::tryCreate(QByteArrayView address, qint64 prefix) {
    if (address.size() != 4 && address.size() != 16) return std::nullopt;
    if (prefix < 0 || prefix > 8 * address.size()) return std::nullopt;
    GeoCidrEntry entry;
    std::memcpy(entry.bytes_.data(), address.data(), static_cast<std::size_t>(address.size()));
    entry.length_ = static_cast<quint8>(address.size());
    entry.prefix_ = static_cast<quint8>(prefix);
    return entry;
}

GeoCidrEntry GeoCidrEntry::create(QByteArrayView address, qint64 prefix) {
    if (address.size() != 4 && address.size() != 16)
        throw GeoArgumentError(QStringLiteral("ip"), QStringLiteral("длина адреса"), QString::number(address.size()));
    if (prefix < 0 || prefix > 8 * address.size())
        throw GeoArgumentError(QStringLiteral("prefix"), QStringLiteral("длина префикса"), QString::number(prefix));
    return *tryCreate(address, prefix);
}

QByteArray GeoCidrEntry::address() const { return QByteArray(reinterpret_cast<const char*>(bytes_.data()), length_); }

bool GeoCidrEntry::contains(const GeoCidrEntry& other) const {
    if (length_ != other.length_ || other.prefix_ < prefix_) return false;
    const int whole = prefix_ / 8;
    if (std::memcmp(bytes_.data(), other.bytes_.data(), static_cast<std::size_t>(whole)) != 0) return false;
    const int rest = prefix_ % 8;
    if (rest == 0) return true;
    const quint8 mask = static_cast<quint8>(0xFF << (8 - rest));
    return (bytes_[whole] & mask) == (other.bytes_[whole] & mask);
}

QString GeoCidrEntry::toText() const {
    QString address;
    if (!isIpv6()) {
        address = QStringLiteral("%1.%2.%3.%4").arg(bytes_[0]).arg(bytes_[1]).arg(bytes_[2]).arg(bytes_[3]);
    } else {
        std::array<int, 8> groups{};
        for (int i = 0; i < 8; ++i) groups[i] = (bytes_[2 * i] << 8) | bytes_[2 * i + 1];
        // The longest run of at least two zero groups (the first of equally long runs) becomes "::".
        int bestStart = -1, bestLength = 1;
        for (int i = 0; i < 8;) {
            if (groups[i] != 0) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && groups[j] == 0) ++j;
            if (j - i > bestLength) bestStart = i, bestLength = j - i;
            i = j;
        }
        QStringList parts;
        for (int i = 0; i < 8; ++i) {
            if (i == bestStart) {
                parts << (i == 0 ? QStringLiteral(":") : QString());
                if (i + bestLength == 8) parts << QString();
                i += bestLength - 1;
                continue;
            }
            parts << QString::number(groups[i], 16);
        }
        address = parts.join(QLatin1Char(':'));
    }
    return address + QLatin1Char('/') + QString::number(prefix_);
}

bool operator<(const GeoCidrEntry& a, const GeoCidrEntry& b) {
    if (a.length_ != b.length_) return a.length_ < b.length_;
    if (const int c = std::memcmp(a.bytes_.data(), b.bytes_.data(), a.length_); c != 0) return c < 0;
    return a.prefix_ < b.prefix_;
}

std::size_t GeoCidrEntry::hash() const {
    return qHashMulti(0, QByteArrayView(reinterpret_cast<const char*>(bytes_.data()), length_), int(prefix_));
}

// --- Host index ---

void GeoHostIndex::add(GeoEntryType type, QStringView value) {
    if (type == GeoEntryType::domain)
        domains_.insert(value);
    else if (type == GeoEntryType::full)
        fulls_.insert(value);
}

void GeoHostIndex::fill(const QList<GeoDomainEntry>& entries) {
    for (const GeoDomainEntry& entry : entries) add(entry.type(), entry.value());
}

void GeoHostIndex::fill(const GeoDomainList& entries) {
    for (qsizetype i = 0; i < entries.size(); ++i) add(entries.type(i), entries.value(i));
}

bool GeoHostIndex::covers(GeoEntryType type, QStringView value) const {
    switch (type) {
        case GeoEntryType::domain:
            return domains_.coversName(value);
        case GeoEntryType::full:
            return fulls_.contains(value) || domains_.coversName(value);
        case GeoEntryType::plain:
        case GeoEntryType::regex:
            return false;
    }
    return false;
}

}  // namespace vornak
