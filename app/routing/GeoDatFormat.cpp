#include "routing/GeoDatFormat.h"

#include "routing/GeoErrors.h"
#include "routing/GeoWire.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <vector>

namespace vornak {
namespace {

// Field numbers of the list messages.
constexpr int kListEntry = 1;
constexpr int kEntryCode = 1;
constexpr int kEntryItem = 2;
constexpr int kSiteType = 1;
constexpr int kSiteValue = 2;
constexpr int kSiteAttribute = 3;
constexpr int kAttributeKey = 1;
constexpr int kAttributeBool = 2;
constexpr int kCidrAddress = 1;
constexpr int kCidrPrefix = 2;

char* putBytesField(char* to, int field, QByteArrayView bytes) {
    to = GeoWireWriter::putTag(to, field, kWireBytes);
    to = GeoWireWriter::putVarint(to, quint64(bytes.size()));
    return std::copy_n(bytes.data(), bytes.size(), to);
}

bool isField(const GeoWireField& field, int number, int wireType) {
    return field.number == static_cast<quint64>(number) && field.wireType == wireType;
}

// `itemSize(e)`: the bytes of an entry's item; `putItem(to, e)` writes them and returns the end.
template <typename E, typename ItemSize, typename PutItem>
QByteArray writeLists(const std::map<QString, QList<E>>& lists, ItemSize itemSize, PutItem putItem) {
    for (const auto& [code, list] : lists)
        if (!isValidGeoCode(code))
            throw GeoArgumentError(QStringLiteral("code"), QStringLiteral("код: верхний регистр ASCII, длина 1…127"),
                                   code);
    // Each entry's items are sized in a first pass and written straight into the file in a second:
    // a code of a million items built apart and then copied in would hold the file twice.
    // A list that arrives out of order is written from a sorted copy, made once.
    std::vector<QList<E>> sortedCopies;
    std::vector<const QList<E>*> itemLists;
    for (const auto& [code, list] : lists) {
        if (std::is_sorted(list.cbegin(), list.cend())) {
            itemLists.push_back(&list);
            continue;
        }
        sortedCopies.push_back(list);
        std::stable_sort(sortedCopies.back().begin(), sortedCopies.back().end());
        itemLists.push_back(nullptr);
    }
    for (std::size_t i = 0, copy = 0; i < itemLists.size(); ++i)
        if (!itemLists[i]) itemLists[i] = &sortedCopies[copy++];

    std::vector<quint64> entrySizes;
    qsizetype total = 0;
    std::size_t index = 0;
    for (const auto& [code, list] : lists) {
        quint64 size = quint64(1 + GeoWireWriter::varintSize(quint64(code.size())) + code.size());
        for (const E& e : *itemLists[index++]) {
            const quint64 one = itemSize(e);
            size += quint64(1 + GeoWireWriter::varintSize(one)) + one;
        }
        entrySizes.push_back(size);
        total += qsizetype(1 + GeoWireWriter::varintSize(size) + size);
    }
    QByteArray file(total, Qt::Uninitialized);
    char* to = file.data();
    index = 0;
    for (const auto& [code, list] : lists) {
        to = GeoWireWriter::putTag(to, kListEntry, kWireBytes);
        to = GeoWireWriter::putVarint(to, entrySizes[index]);
        to = putBytesField(to, kEntryCode, code.toLatin1());
        for (const E& e : *itemLists[index]) {
            to = GeoWireWriter::putTag(to, kEntryItem, kWireBytes);
            to = GeoWireWriter::putVarint(to, itemSize(e));
            to = putItem(to, e);
        }
        ++index;
    }
    if (to != file.data() + file.size()) throw std::logic_error("list file sized wrongly");
    return file;
}

// ASCII in which every byte above 0x7F becomes U+FFFD.
QString asciiText(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<quint8>(bytes[i]);
        out[i] = b > 0x7F ? QChar(QChar::ReplacementCharacter) : QChar(b);
    }
    return out;
}

// The items of one entry of a list file, read from its bytes when asked: an entry may hold a
// million of them, and nothing needs them all at once.
class EntryItems {
public:
    explicit EntryItems(QByteArrayView entry) : entry_(entry) {}
    // `f(item)` for each item in order until it returns false.
    template <typename F>
    void forEach(F&& f) const {
        GeoWireReader reader(entry_);
        while (!reader.atEnd()) {
            const GeoWireField part = reader.next();
            if (isField(part, kEntryItem, kWireBytes) && !f(part.bytes)) return;
        }
    }
    qsizetype count() const {
        qsizetype n = 0;
        forEach([&](QByteArrayView) { return ++n > 0; });
        return n;
    }

private:
    QByteArrayView entry_;
};

// Calls `f` with the code (upper case) and the items of each entry of a list file, in file order.
// An entry is read through once for its code (every field checked) before its items are handed on.
template <typename F>
void forEachListEntry(QByteArrayView bytes, F&& f) {
    GeoWireReader list(bytes);
    while (!list.atEnd()) {
        const GeoWireField field = list.next();
        if (!isField(field, kListEntry, kWireBytes)) continue;
        std::optional<QByteArrayView> code;
        GeoWireReader entry(field.bytes);
        while (!entry.atEnd()) {
            const GeoWireField part = entry.next();
            if (isField(part, kEntryCode, kWireBytes)) code = part.bytes;
        }
        if (!code || code->isEmpty()) throw GeoFormatError(QStringLiteral("запись без кода"));
        f(asciiText(*code).toUpper(), EntryItems(field.bytes));
    }
}

template <typename E, typename ParseItem>
GeoKeyedList<QList<E>> readLists(QByteArrayView bytes, ParseItem parseItem) {
    GeoKeyedList<QList<E>> out;
    QHash<QString, qsizetype> positions;
    forEachListEntry(bytes, [&](const QString& name, const EntryItems& items) {
        auto slot = positions.constFind(name);
        if (slot == positions.constEnd()) {
            slot = positions.insert(name, out.entries.size());
            out.entries.append({name, {}});
        }
        QList<E>& target = out.entries[*slot].second;
        target.reserve(target.size() + items.count());
        items.forEach([&](QByteArrayView item) {
            if (auto parsed = parseItem(item)) target << std::move(*parsed);
            return true;
        });
    });
    return out;
}

std::optional<QString> attributeKey(QByteArrayView bytes) {
    std::optional<QByteArrayView> key;
    GeoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, kAttributeKey, kWireBytes)) key = field.bytes;
    }
    if (!key || key->isEmpty()) return std::nullopt;
    return QString::fromUtf8(*key).toLower();
}

std::optional<GeoDomainEntry> parseSiteItem(QByteArrayView bytes) {
    quint64 type = 0;
    std::optional<QByteArrayView> value;
    QStringList attributes;
    GeoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, kSiteType, kWireVarint))
            type = field.varint;
        else if (isField(field, kSiteValue, kWireBytes))
            value = field.bytes;
        else if (isField(field, kSiteAttribute, kWireBytes)) {
            if (auto key = attributeKey(field.bytes)) attributes << *key;
        }
    }
    const auto entryType = geoEntryTypeFromNumber(type);
    if (!value || !entryType) return std::nullopt;
    return GeoDomainEntry(*entryType, QString::fromUtf8(*value), std::move(attributes));
}

std::optional<GeoCidrEntry> parseCidrItem(QByteArrayView bytes) {
    std::optional<QByteArrayView> address;
    quint64 prefix = 0;
    GeoWireReader reader(bytes);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, kCidrAddress, kWireBytes))
            address = field.bytes;
        else if (isField(field, kCidrPrefix, kWireVarint))
            prefix = field.varint;
    }
    if (!address || (address->size() != 4 && address->size() != 16)) return std::nullopt;
    if (prefix > static_cast<quint64>(std::numeric_limits<qint64>::max()))
        throw GeoArgumentError(QStringLiteral("prefix"), QStringLiteral("длина префикса"),
                               QString::number(static_cast<qint64>(prefix)));
    return GeoCidrEntry::tryCreate(*address, static_cast<qint64>(prefix));
}

void countEntry(GeoCodeStats& stats, GeoEntryType type) {
    switch (type) {
        case GeoEntryType::domain:
            ++stats.domain;
            break;
        case GeoEntryType::full:
            ++stats.full;
            break;
        case GeoEntryType::regex:
            ++stats.regex;
            break;
        case GeoEntryType::plain:
            ++stats.plain;
            break;
    }
}

}  // namespace

bool isValidGeoCode(const QString& code) {
    if (code.isEmpty() || code.size() > 127) return false;
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return c >= QLatin1Char('!') && c <= QLatin1Char('~') && !(c >= QLatin1Char('a') && c <= QLatin1Char('z')) &&
               c != QLatin1Char(':') && c != QLatin1Char('@');
    });
}

namespace {

void writeSiteItem(GeoWireWriter& item, GeoWireWriter& attribute, const GeoDomainList& list, qsizetype i) {
    if (list.type(i) != GeoEntryType::plain)
        item.varintField(kSiteType, static_cast<quint64>(geoEntryTypeNumber(list.type(i))));
    item.textField(kSiteValue, list.value(i));
    for (const QString& key : list.attributes(i)) {
        attribute.reset();
        attribute.bytesField(kAttributeKey, key.toUtf8());
        attribute.varintField(kAttributeBool, 1);
        item.bytesField(kSiteAttribute, attribute.bytes());
    }
}

// An ASCII value without attributes, nearly every item of a large pack, is sized and written
// straight into the file; any other item is built apart first.
bool isPlainSiteItem(const GeoDomainList& list, qsizetype i) {
    if (list.hasAttributes(i)) return false;
    if (list.isPrintableAscii()) return true;
    const QStringView value = list.value(i);
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
}

quint64 plainSiteItemSize(const GeoDomainList& list, qsizetype i) {
    const auto length = quint64(list.value(i).size());
    const quint64 type = list.type(i) == GeoEntryType::plain
                             ? 0
                             : quint64(1 + GeoWireWriter::varintSize(quint64(geoEntryTypeNumber(list.type(i)))));
    return type + 1 + quint64(GeoWireWriter::varintSize(length)) + length;
}

template <typename Lists>
void checkCodes(const Lists& lists) {
    for (const auto& [code, list] : lists)
        if (!isValidGeoCode(code))
            throw GeoArgumentError(QStringLiteral("code"), QStringLiteral("код: верхний регистр ASCII, длина 1…127"),
                                   code);
}

std::map<QString, GeoDomainList> compactLists(const std::map<QString, QList<GeoDomainEntry>>& lists) {
    std::map<QString, GeoDomainList> out;
    for (const auto& [code, list] : lists) out.emplace(code, GeoDomainList::from(list));
    return out;
}

}  // namespace

QByteArray writeCompactSiteList(const std::map<QString, GeoDomainList>& lists) {
    checkCodes(lists);
    // A list that arrives out of order is written from a sorted copy, made once.
    std::vector<GeoDomainList> sortedCopies;
    std::vector<const GeoDomainList*> itemLists;
    for (const auto& [code, list] : lists) {
        if (list.isSorted()) {
            itemLists.push_back(&list);
            continue;
        }
        sortedCopies.push_back(list);
        sortedCopies.back().sort();
        itemLists.push_back(nullptr);
    }
    for (std::size_t i = 0, copy = 0; i < itemLists.size(); ++i)
        if (!itemLists[i]) itemLists[i] = &sortedCopies[copy++];

    // Each entry's items are sized in a first pass and written straight into the file in a second:
    // a code of a million items built apart and then copied in would hold the file twice.
    GeoWireWriter item, attribute;
    std::vector<std::vector<bool>> plain(itemLists.size());
    for (std::size_t l = 0; l < itemLists.size(); ++l) {
        plain[l].resize(std::size_t(itemLists[l]->size()));
        for (qsizetype i = 0; i < itemLists[l]->size(); ++i)
            plain[l][std::size_t(i)] = isPlainSiteItem(*itemLists[l], i);
    }
    const auto itemSize = [&](const GeoDomainList& list, std::size_t l, qsizetype i) {
        if (plain[l][std::size_t(i)]) return plainSiteItemSize(list, i);
        item.reset();
        writeSiteItem(item, attribute, list, i);
        return quint64(item.size());
    };
    std::vector<quint64> entrySizes;
    qsizetype total = 0;
    std::size_t index = 0;
    for (const auto& [code, unused] : lists) {
        const std::size_t l = index++;
        const GeoDomainList& list = *itemLists[l];
        quint64 size = quint64(1 + GeoWireWriter::varintSize(quint64(code.size())) + code.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            const quint64 one = itemSize(list, l, i);
            size += 1 + quint64(GeoWireWriter::varintSize(one)) + one;
        }
        entrySizes.push_back(size);
        total += qsizetype(1 + GeoWireWriter::varintSize(size) + size);
    }
    QByteArray file(total, Qt::Uninitialized);
    char* to = file.data();
    index = 0;
    for (const auto& [code, unused] : lists) {
        const std::size_t l = index++;
        const GeoDomainList& list = *itemLists[l];
        to = GeoWireWriter::putTag(to, kListEntry, kWireBytes);
        to = GeoWireWriter::putVarint(to, entrySizes[l]);
        to = putBytesField(to, kEntryCode, code.toLatin1());
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (plain[l][std::size_t(i)]) {
                const QStringView value = list.value(i);
                to = GeoWireWriter::putTag(to, kEntryItem, kWireBytes);
                to = GeoWireWriter::putVarint(to, plainSiteItemSize(list, i));
                if (list.type(i) != GeoEntryType::plain) {
                    to = GeoWireWriter::putTag(to, kSiteType, kWireVarint);
                    to = GeoWireWriter::putVarint(to, quint64(geoEntryTypeNumber(list.type(i))));
                }
                to = GeoWireWriter::putTag(to, kSiteValue, kWireBytes);
                to = GeoWireWriter::putVarint(to, quint64(value.size()));
                for (QChar c : value) *to++ = char(c.unicode());
                continue;
            }
            item.reset();
            writeSiteItem(item, attribute, list, i);
            to = putBytesField(to, kEntryItem, item.bytes());
        }
    }
    if (to != file.data() + file.size()) throw std::logic_error("site list sized wrongly");
    return file;
}

QByteArray writeSiteList(const std::map<QString, QList<GeoDomainEntry>>& lists) {
    checkCodes(lists);
    return writeCompactSiteList(compactLists(lists));
}

QByteArray writeIpList(const std::map<QString, QList<GeoCidrEntry>>& lists) {
    const auto itemSize = [](const GeoCidrEntry& e) {
        return quint64(2 + e.addressLength() + 1 + GeoWireWriter::varintSize(quint64(e.prefix())));
    };
    const auto putItem = [](char* to, const GeoCidrEntry& e) {
        to = putBytesField(to, kCidrAddress, e.addressBytes());
        to = GeoWireWriter::putTag(to, kCidrPrefix, kWireVarint);
        return GeoWireWriter::putVarint(to, quint64(e.prefix()));
    };
    return writeLists(lists, itemSize, putItem);
}

namespace {

// `matches(item, list, at)`: none when the item does not parse (the reader skips it), else
// whether it equals the list's entry at `at` (false past the end of the list).
template <typename List, typename Matches>
std::optional<QString> firstMismatch(QByteArrayView bytes, const std::map<QString, List>& lists, Matches matches) {
    std::map<QString, qsizetype> read;
    std::set<QString> bad;
    forEachListEntry(bytes, [&](const QString& name, const EntryItems& items) {
        const auto expected = lists.find(name);
        if (expected == lists.end() || bad.count(name)) return;
        qsizetype& at = read[name];
        items.forEach([&](QByteArrayView item) {
            const std::optional<bool> same = matches(item, expected->second, at);
            if (!same) return true;
            if (!*same) {
                bad.insert(name);
                return false;
            }
            ++at;
            return true;
        });
    });
    for (const auto& [code, entries] : lists) {
        const auto seen = read.find(code);
        if (bad.count(code) || seen == read.end() || seen->second != entries.size()) return code;
    }
    return std::nullopt;
}

// An ASCII value without attributes, nearly every item of a large pack, is compared where it lies
// rather than turned into an entry first.
std::optional<bool> siteItemMatch(QByteArrayView item, const GeoDomainList& list, qsizetype at) {
    // The writer's own form of a short ASCII item, compared byte for byte; anything else is read
    // field by field below.
    if (at < list.size() && !list.hasAttributes(at)) {
        const QStringView value = list.value(at);
        const bool typed = list.type(at) != GeoEntryType::plain;
        const qsizetype head = typed ? 4 : 2;
        if (value.size() < 0x80 && item.size() == head + value.size() &&
            (!typed || (item[0] == char(kSiteType << 3) && item[1] == char(geoEntryTypeNumber(list.type(at))))) &&
            item[head - 2] == char((kSiteValue << 3) | kWireBytes) && item[head - 1] == char(value.size())) {
            bool same = true;
            for (qsizetype k = 0; k < value.size(); ++k)
                same &= value[k].unicode() < 0x80 && value[k].unicode() == quint8(item[head + k]);
            if (same) return true;
        }
    }
    const auto parsedMatch = [&]() -> std::optional<bool> {
        const auto parsed = parseSiteItem(item);
        if (!parsed) return std::nullopt;
        return at < list.size() && *parsed == list.entry(at);
    };
    quint64 type = 0;
    std::optional<QByteArrayView> value;
    GeoWireReader reader(item);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, kSiteType, kWireVarint))
            type = field.varint;
        else if (isField(field, kSiteValue, kWireBytes))
            value = field.bytes;
        else if (isField(field, kSiteAttribute, kWireBytes))
            return parsedMatch();
    }
    const auto entryType = geoEntryTypeFromNumber(type);
    if (!value || !entryType) return std::nullopt;
    if (!std::all_of(value->begin(), value->end(), [](char c) { return quint8(c) < 0x80; })) return parsedMatch();
    return at < list.size() && list.type(at) == *entryType && !list.hasAttributes(at) &&
           list.value(at) == QLatin1StringView(value->data(), value->size());
}

std::optional<bool> cidrItemMatch(QByteArrayView item, const QList<GeoCidrEntry>& list, qsizetype at) {
    const auto parsed = parseCidrItem(item);
    if (!parsed) return std::nullopt;
    return at < list.size() && *parsed == list[at];
}

}  // namespace

std::optional<QString> firstCompactSiteListMismatch(QByteArrayView bytes,
                                                    const std::map<QString, GeoDomainList>& lists) {
    return firstMismatch(bytes, lists, siteItemMatch);
}

std::optional<QString> firstSiteListMismatch(QByteArrayView bytes,
                                             const std::map<QString, QList<GeoDomainEntry>>& lists) {
    return firstCompactSiteListMismatch(bytes, compactLists(lists));
}

std::optional<QString> firstIpListMismatch(QByteArrayView bytes, const std::map<QString, QList<GeoCidrEntry>>& lists) {
    return firstMismatch(bytes, lists, cidrItemMatch);
}

GeoSiteList readSiteList(QByteArrayView bytes) { return readLists<GeoDomainEntry>(bytes, parseSiteItem); }
GeoIpList readIpList(QByteArrayView bytes) { return readLists<GeoCidrEntry>(bytes, parseCidrItem); }

GeoDatEntrySummary summariseDatEntry(QByteArrayView entry, bool countItems) {
    GeoDatEntrySummary out;
    GeoWireReader reader(entry);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, kEntryCode, kWireBytes)) {
            const bool printable = std::all_of(field.bytes.begin(), field.bytes.end(), [](char c) {
                return static_cast<quint8>(c) >= 0x20 && static_cast<quint8>(c) <= 0x7E;
            });
            out.code = printable ? std::optional(QString::fromLatin1(field.bytes)) : std::nullopt;
        } else if (countItems && isField(field, kEntryItem, kWireBytes)) {
            out.stats += summariseDatItem(field.bytes);
        }
    }
    return out;
}

GeoCodeStats summariseDatItem(QByteArrayView item) {
    std::optional<quint64> type;
    std::optional<qsizetype> addressLength;
    bool hasValue = false;
    GeoWireReader reader(item);
    while (!reader.atEnd()) {
        const GeoWireField field = reader.next();
        if (isField(field, 1, kWireVarint))
            type = field.varint;
        else if (isField(field, 1, kWireBytes))
            addressLength = field.bytes.size();
        else if (isField(field, 2, kWireBytes))
            hasValue = true;
    }
    GeoCodeStats out;
    if (addressLength && !hasValue) {
        if (*addressLength == 4)
            out.cidr4 = 1;
        else if (*addressLength == 16)
            out.cidr6 = 1;
    } else if (hasValue) {
        if (const auto entryType = geoEntryTypeFromNumber(type.value_or(0))) countEntry(out, *entryType);
    }
    return out;
}

std::optional<std::map<QString, GeoCodeStats>> readCodeStats(QByteArrayView bytes, bool countItems) {
    if (bytes.isEmpty()) return std::nullopt;
    std::map<QString, GeoCodeStats> out;
    try {
        GeoWireReader list(bytes);
        while (!list.atEnd()) {
            const GeoWireField field = list.next();
            if (!isField(field, kListEntry, kWireBytes)) return std::nullopt;
            const GeoDatEntrySummary summary = summariseDatEntry(field.bytes, countItems);
            if (!summary.code || summary.code->isEmpty()) return std::nullopt;
            out[summary.code->toUpper()] += summary.stats;
        }
    } catch (const GeoFormatError&) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::set<QString>> datFileCodes(QByteArrayView bytes) {
    const auto stats = readCodeStats(bytes, false);
    if (!stats) return std::nullopt;
    std::set<QString> codes;
    for (const auto& [code, counts] : *stats) codes.insert(code);
    return codes;
}

GeoCodeStats codeStatsOf(const QList<GeoDomainEntry>& domains, const QList<GeoCidrEntry>& cidrs) {
    GeoCodeStats out;
    for (const GeoDomainEntry& e : domains) countEntry(out, e.type());
    for (const GeoCidrEntry& c : cidrs) ++(c.isIpv6() ? out.cidr6 : out.cidr4);
    return out;
}

}  // namespace vornak
