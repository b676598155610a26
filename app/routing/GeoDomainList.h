#pragma once
// A list of domain rules as a rule pack's compile holds it: every value in one run of text and a
// 16-byte record per entry. A pack's largest category has a million entries; as separate strings
// they cost a heap block each to make, sort through and free, which was most of a compile. The
// list keeps GeoDomainEntry's meaning exactly: the same order, equality and normal form.
#include "routing/GeoRuleEntries.h"
#include "routing/GeoSuffixSets.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace vornak {

class GeoDomainList {
public:
    GeoDomainList();
    static GeoDomainList from(const QList<GeoDomainEntry>& entries);
    QList<GeoDomainEntry> toEntries() const;

    qsizetype size() const { return qsizetype(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    void reserve(qsizetype entries, qsizetype characters);

    GeoEntryType type(qsizetype i) const { return GeoEntryType(items_[std::size_t(i)].type); }
    QStringView value(qsizetype i) const {
        const Item& item = items_[std::size_t(i)];
        return QStringView(characters(item), qsizetype(item.length));
    }
    bool isDomainLike(qsizetype i) const { return type(i) == GeoEntryType::domain || type(i) == GeoEntryType::full; }
    bool hasAttributes(qsizetype i) const { return items_[std::size_t(i)].attributes != 0; }
    // Sorted ascending, without repeats, as GeoDomainEntry keeps them.
    const QStringList& attributes(qsizetype i) const { return sets_[items_[std::size_t(i)].attributes].list; }
    // Entries whose attributes join to the same key share a group; 0 is the group without any.
    quint32 attributeGroup(qsizetype i) const { return sets_[items_[std::size_t(i)].attributes].group; }
    GeoDomainEntry entry(qsizetype i) const;
    // How often `c` occurs in the values, or more often: what removed entries left behind may
    // count too.
    qsizetype characterCount(char16_t c) const;

    // `attributes` as GeoDomainEntry would keep them (sorted, without repeats).
    void append(GeoEntryType type, QStringView value, const QStringList& attributes = {});
    void append(const GeoDomainEntry& entry) { append(entry.type(), entry.value(), entry.attributes()); }
    void append(const GeoDomainList& other, qsizetype i) { append(other.type(i), other.value(i), other.attributes(i)); }
    void append(const GeoDomainList& other);
    // An ASCII value without attributes (a host name, as the list readers check it), its letters
    // lowered on the way in.
    void appendLowered(GeoEntryType type, QStringView value);
    // A host value already in lower case that stays where it is, in a text the caller keeps alive
    // and unchanged until the list is sorted, compacted or cleared: a list read from a text of a
    // million names then holds no second copy of them. `value` lies within `text`.
    void appendBorrowed(GeoEntryType type, const QString& text, QStringView value);
    // Takes `other` whole when this list is empty.
    void take(GeoDomainList&& other);

    // Keeps, in order, the entries for which `keep(i)` holds; the number removed. `keep` may read
    // entry i only: those before it may have moved already.
    template <typename Keep>
    qsizetype retain(Keep&& keep) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!keep(qsizetype(i))) continue;
            if (kept != i) items_[kept] = items_[i];
            ++kept;
        }
        const auto removed = qsizetype(items_.size() - kept);
        items_.resize(kept);
        return removed;
    }

    // Each entry as GeoDomainEntry::normalised() would give it.
    void normalise();
    // As operator< orders entries; equal entries keep their order. Compacts the text.
    void sort();
    bool isSorted() const;
    bool isSortedDistinct() const;
    // Every value is printable ASCII (" " to "~"), as host names are.
    bool isPrintableAscii() const { return printable_; }
    // In a sorted list, removes each entry equal to one before it; the number removed.
    qsizetype removeRepeats();
    void clear();

    // <0, 0 or >0 as the entries order under operator<, for two entries of this list.
    int compare(qsizetype a, qsizetype b) const;
    bool sameEntry(qsizetype a, const GeoDomainList& other, qsizetype b) const;

private:
    // Rewrites the text in entry order without what removed entries left behind, so passes over
    // a sorted list read it front to back, and without borrowed values.
    void compact();

    struct Item {
        quint32 offset;
        quint32 length;
        quint32 attributes;  // index into sets_
        quint8 type;         // a GeoEntryType
        quint8 source;       // 0: the list's own text; else borrowed_[source - 1]
    };
    const char16_t* characters(const Item& item) const {
        return (item.source == 0 ? text_.data() : borrowed_[item.source - 1u]) + item.offset;
    }
    struct AttributeSet {
        QStringList list;
        QString key;
        quint32 group;
    };
    quint32 attributeSetOf(const QStringList& attributes);
    quint32 place(QStringView value);
    char16_t* grow(qsizetype characters);

    // Growing the text leaves the new characters to the writer instead of zeroing them first.
    template <typename T>
    struct UninitialisedAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UninitialisedAllocator<U>;
        };
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };

    std::vector<char16_t, UninitialisedAllocator<char16_t>> text_;
    std::vector<Item, UninitialisedAllocator<Item>> items_;
    // Every value is in its normal form already (lists read from hosts are), so normalise() has
    // nothing to do.
    bool normal_ = true;
    // Known to be in order since the last sort(), and without repeats since the last
    // removeRepeats(): what a compile's de-duplication leaves, so the writer need not check again.
    bool sorted_ = true;
    bool distinct_ = true;
    bool printable_ = true;
    // Texts that values point into, at most 255 (past that, values are copied).
    std::vector<const char16_t*> borrowed_;
    std::vector<AttributeSet> sets_;
    QHash<QStringList, quint32> setIds_;
    QHash<QString, quint32> groupIds_;
};

}  // namespace vornak
