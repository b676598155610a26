#include "routing/GeoDomainList.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

namespace vornak {

namespace {

std::u16string_view chars(QStringView view) {
    return std::u16string_view(reinterpret_cast<const char16_t*>(view.utf16()), std::size_t(view.size()));
}

}  // namespace

GeoDomainList::GeoDomainList() { sets_.push_back(AttributeSet{{}, {}, 0}); }

GeoDomainList GeoDomainList::from(const QList<GeoDomainEntry>& entries) {
    GeoDomainList out;
    qsizetype characters = 0;
    for (const GeoDomainEntry& e : entries) characters += e.value().size();
    out.reserve(entries.size(), characters);
    for (const GeoDomainEntry& e : entries) out.append(e);
    return out;
}

QList<GeoDomainEntry> GeoDomainList::toEntries() const {
    QList<GeoDomainEntry> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out << entry(i);
    return out;
}

void GeoDomainList::reserve(qsizetype entries, qsizetype characters) {
    items_.reserve(items_.size() + std::size_t(entries));
    text_.reserve(text_.size() + std::size_t(characters));
}

GeoDomainEntry GeoDomainList::entry(qsizetype i) const {
    return GeoDomainEntry(type(i), value(i).toString(), attributes(i));
}

char16_t* GeoDomainList::grow(qsizetype characters) {
    if (text_.size() + std::size_t(characters) > std::numeric_limits<quint32>::max())
        throw std::length_error("domain list text past 4 GiB characters");
    const std::size_t at = text_.size();
    text_.resize(at + std::size_t(characters));
    return text_.data() + at;
}

qsizetype GeoDomainList::characterCount(char16_t c) const {
    if (borrowed_.empty()) return qsizetype(std::count(text_.begin(), text_.end(), c));
    qsizetype n = 0;
    for (const Item& item : items_) n += std::count(characters(item), characters(item) + item.length, c);
    return n;
}

quint32 GeoDomainList::place(QStringView value) {
    // A value of this very list (an entry appended again) moves when the text grows.
    const auto* source = reinterpret_cast<const char16_t*>(value.utf16());
    const bool own = !text_.empty() && source >= text_.data() && source < text_.data() + text_.size();
    const std::size_t ownOffset = own ? std::size_t(source - text_.data()) : 0;
    char16_t* to = grow(value.size());
    const char16_t* from = own ? text_.data() + ownOffset : source;
    bool outside = false;
    for (qsizetype k = 0; k < value.size(); ++k) {
        outside |= from[k] < u' ' || from[k] > u'~';
        to[k] = from[k];
    }
    printable_ = printable_ && !outside;
    return quint32(to - text_.data());
}

void GeoDomainList::appendLowered(GeoEntryType type, QStringView value) {
    char16_t* to = grow(value.size());
    const auto offset = quint32(to - text_.data());
    bool outside = false;
    for (QChar ch : value) {
        const char16_t c = ch.unicode();
        outside |= c < u' ' || c > u'~';
        *to++ = char16_t(c | (char16_t(c - u'A') < 26 ? 0x20 : 0));
    }
    printable_ = printable_ && !outside;
    items_.push_back(Item{offset, quint32(value.size()), 0, quint8(type), 0});
    if (type == GeoEntryType::regex || value.endsWith(QLatin1Char('.'))) normal_ = false;
    sorted_ = distinct_ = false;
}

void GeoDomainList::appendBorrowed(GeoEntryType type, const QString& text, QStringView value) {
    // constData(), not utf16(): the latter copies a string whose data is shared.
    const auto* base = reinterpret_cast<const char16_t*>(text.constData());
    if (borrowed_.empty() || borrowed_.back() != base) {
        if (borrowed_.size() == 255) return appendLowered(type, value);
        borrowed_.push_back(base);
    }
    const auto offset = reinterpret_cast<const char16_t*>(value.utf16()) - base;
    if (offset < 0 || offset + value.size() > text.size() || quint64(offset) > std::numeric_limits<quint32>::max())
        return appendLowered(type, value);
    Q_ASSERT(std::none_of(value.begin(), value.end(),
                          [](QChar c) { return (c >= u'A' && c <= u'Z') || c < u' ' || c > u'~'; }));
    items_.push_back(Item{quint32(offset), quint32(value.size()), 0, quint8(type), quint8(borrowed_.size())});
    if (type == GeoEntryType::regex || value.endsWith(QLatin1Char('.'))) normal_ = false;
    sorted_ = distinct_ = false;
}

quint32 GeoDomainList::attributeSetOf(const QStringList& attributes) {
    if (attributes.isEmpty()) return 0;
    if (const auto it = setIds_.constFind(attributes); it != setIds_.constEnd()) return *it;
    const QString key = attributes.join(QLatin1Char(','));
    // Group 0 is only for entries without attributes, as a list like {""} keys to "" too.
    auto group = groupIds_.constFind(key);
    if (group == groupIds_.constEnd()) group = groupIds_.insert(key, quint32(groupIds_.size() + 1));
    const auto id = quint32(sets_.size());
    sets_.push_back(AttributeSet{attributes, key, *group});
    setIds_.insert(attributes, id);
    return id;
}

void GeoDomainList::append(GeoEntryType type, QStringView value, const QStringList& attributes) {
    normal_ = sorted_ = distinct_ = false;
    const quint32 set = attributeSetOf(attributes);
    const quint32 offset = place(value);
    items_.push_back(Item{offset, quint32(value.size()), set, quint8(type), 0});
}

void GeoDomainList::append(const GeoDomainList& other) {
    const bool normal = normal_ && other.normal_;
    reserve(other.size(), 0);
    for (qsizetype i = 0; i < other.size(); ++i) append(other, i);
    normal_ = normal;
}

void GeoDomainList::take(GeoDomainList&& other) {
    if (isEmpty())
        *this = std::move(other);
    else
        append(other);
    other.clear();
}

void GeoDomainList::clear() {
    text_ = {};
    items_ = {};
    borrowed_ = {};
    normal_ = sorted_ = distinct_ = printable_ = true;
}

void GeoDomainList::normalise() {
    if (normal_) return;
    normal_ = true;
    sorted_ = distinct_ = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        const auto type = GeoEntryType(item.type);
        if (type == GeoEntryType::regex) continue;
        const char16_t* at = characters(item);
        bool wide = false, upper = false;
        for (quint32 k = 0; k < item.length; ++k) {
            wide |= at[k] >= 0x80;
            upper |= at[k] >= u'A' && at[k] <= u'Z';
        }
        const bool hostLike = type == GeoEntryType::domain || type == GeoEntryType::full;
        if (!wide && !upper && !(hostLike && item.length > 0 && at[item.length - 1] == u'.')) continue;
        if (!wide && item.source == 0) {
            char16_t* own = text_.data() + item.offset;
            for (quint32 k = 0; k < item.length; ++k)
                if (own[k] >= u'A' && own[k] <= u'Z') own[k] = char16_t(own[k] + (u'a' - u'A'));
            if (hostLike)
                while (item.length > 0 && own[item.length - 1] == u'.') --item.length;
            continue;
        }
        // A borrowed text is not the list's to change, and lower case outside ASCII can change a
        // text's length, so such a value gets a new place.
        const GeoDomainEntry normal = GeoDomainEntry::normalised(type, value(qsizetype(i)).toString());
        const quint32 offset = place(normal.value());
        items_[i].offset = offset;
        items_[i].length = quint32(normal.value().size());
        items_[i].source = 0;
    }
}

int GeoDomainList::compare(qsizetype a, qsizetype b) const {
    const Item& x = items_[std::size_t(a)];
    const Item& y = items_[std::size_t(b)];
    if (x.type != y.type) return x.type < y.type ? -1 : 1;
    if (const int c = chars(value(a)).compare(chars(value(b))); c != 0) return c;
    if (x.attributes == y.attributes) return 0;
    return QString::compare(sets_[x.attributes].key, sets_[y.attributes].key);
}

bool GeoDomainList::sameEntry(qsizetype a, const GeoDomainList& other, qsizetype b) const {
    if (type(a) != other.type(b) || value(a) != other.value(b)) return false;
    if (&other == this) return items_[std::size_t(a)].attributes == items_[std::size_t(b)].attributes;
    return attributes(a) == other.attributes(b);
}

// Most comparisons are settled by the type and the first fifteen characters, kept beside the
// position in the key; the text itself is read only for keys that tie.
void GeoDomainList::sort() {
    struct Key {
        quint64 head;
        quint64 rest;
        quint32 position;
    };
    static_assert(sizeof(Key) >= sizeof(Item) && alignof(Key) >= alignof(Item));
    // The keys live in memory that then takes the records in their new order: record i lands at
    // byte 16·i, never past key i, which has been read by then.
    const std::size_t count = items_.size();
    decltype(items_) buffer((count * sizeof(Key) + sizeof(Item) - 1) / sizeof(Item));
    const std::span<Key> keys(reinterpret_cast<Key*>(buffer.data()), count);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const char16_t* at = characters(item);
        // A byte per character in code order. Missing characters count as zero, which orders a name
        // before its own extensions; from a character above 0xFE on, the rest counts as zero too, and
        // names alike up to there tie and fall to the full comparison.
        const quint32 known = std::min<quint32>(item.length, 15);
        char16_t head[16] = {};
        std::copy_n(at, known, head);
        char16_t widest = 0;
        for (char16_t c : head) widest = std::max(widest, c);
        quint64 words[2];
        if (widest < 0xFF) {
            // Names of up to fifteen Latin-1 characters, nearly all of them: narrowed and packed
            // as big-endian words, the type in the top byte.
            uchar narrow[16];
            for (int k = 0; k < 16; ++k) narrow[k] = uchar(head[k]);
            words[0] = (quint64(item.type) << 56) | (qFromBigEndian<quint64>(narrow) >> 8);
            words[1] = qFromBigEndian<quint64>(narrow + 7);
        } else {
            words[0] = item.type;
            words[1] = 0;
            bool clipped = false;
            for (quint32 k = 0; k < 15; ++k) {
                quint64 c = 0;
                if (!clipped && k < item.length) {
                    c = std::min<quint64>(at[k], 0xFF);
                    clipped = c == 0xFF;
                }
                quint64& word = words[k < 7 ? 0 : 1];
                word = (word << 8) | c;
            }
        }
        keys[i] = Key{words[0], words[1], quint32(i)};
    }
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.rest != b.rest) return a.rest < b.rest;
        const int c = compare(a.position, b.position);
        return c != 0 ? c < 0 : a.position < b.position;
    });
    // Gathered into a second list: walking the permutation's cycles in place waits on one cache
    // miss after another, while independent reads overlap.
    for (std::size_t i = 0; i < count; ++i) {
        const Item item = items_[keys[i].position];
        std::memcpy(static_cast<void*>(buffer.data() + i), &item, sizeof(Item));
    }
    buffer.resize(count);
    items_.swap(buffer);
    // Every pass after a sort reads the list in order; so does the text from now on.
    compact();
    sorted_ = true;
}

bool GeoDomainList::isSorted() const {
    if (sorted_) return true;
    for (qsizetype i = 1; i < size(); ++i)
        if (compare(i - 1, i) > 0) return false;
    return true;
}

bool GeoDomainList::isSortedDistinct() const {
    if (sorted_ && distinct_) return true;
    for (qsizetype i = 1; i < size(); ++i) {
        const int c = compare(i - 1, i);
        if (c > 0 || (c == 0 && sameEntry(i - 1, *this, i))) return false;
    }
    return true;
}

qsizetype GeoDomainList::removeRepeats() {
    // Equal entries sit next to each other in a sorted list; only entries that sort alike without
    // being equal (attribute lists that join to the same key) need more than one comparison.
    // In order, two neighbours either tie or the first is less, so a tie is all there is to ask,
    // and a differing type or length answers it without reading the text.
    const auto ties = [&](std::size_t a, std::size_t b) {
        const Item& x = items_[a];
        const Item& y = items_[b];
        if (x.type != y.type || x.length != y.length) return false;
        if (!std::equal(characters(x), characters(x) + x.length, characters(y))) return false;
        return x.attributes == y.attributes || sets_[x.attributes].key == sets_[y.attributes].key;
    };
    std::size_t kept = 0;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (kept == 0 || !ties(kept - 1, i)) {
            runStart = kept;
        } else {
            bool repeat = false;
            for (std::size_t k = runStart; k < kept && !repeat; ++k)
                repeat = sameEntry(qsizetype(k), *this, qsizetype(i));
            if (repeat) continue;
        }
        if (kept != i) items_[kept] = items_[i];
        ++kept;
    }
    const auto removed = qsizetype(items_.size() - kept);
    items_.resize(kept);
    distinct_ = sorted_;
    return removed;
}

void GeoDomainList::compact() {
    std::size_t total = 0;
    for (const Item& item : items_) total += item.length;
    if (total > std::numeric_limits<quint32>::max()) throw std::length_error("domain list text past 4 GiB characters");
    decltype(text_) text(total);
    char16_t* to = text.data();
    for (Item& item : items_) {
        const char16_t* from = characters(item);
        item.offset = quint32(to - text.data());
        item.source = 0;
        to = std::copy_n(from, item.length, to);
    }
    text_.swap(text);
    borrowed_ = {};
}

}  // namespace vornak
