#pragma once
// Hash tables for the suffix walks of domain rules (is this name, or a parent of it, listed?).
// One pass over a name, last character first, gives the hash of the name and of every text after
// one of its dots, so a walk hashes each character once and makes no view or string.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace vornak {

struct GeoSuffixHash {
    static constexpr quint64 kStart = 0xcbf29ce484222325ull;
    static quint64 fold(quint64 h, char16_t c) { return (h ^ c) * 0x100000001b3ull; }
    static quint64 finish(quint64 h) {
        h ^= h >> 31;
        h *= 0x9e3779b97f4a7c15ull;
        return h ^ (h >> 29);
    }
    static quint64 of(QStringView text) {
        quint64 h = kStart;
        for (qsizetype i = text.size(); i > 0; --i) h = fold(h, text[i - 1].unicode());
        return finish(h);
    }
    // `test(hash, suffix)` with the name and each text after a dot, until one is true. The same
    // texts as anyGeoSuffix.
    template <typename Test>
    static bool anySuffix(QStringView name, Test&& test, bool fromParent = false) {
        quint64 h = kStart;
        for (qsizetype j = name.size(); j >= 1; --j) {
            if (name[j - 1] == QLatin1Char('.') && test(finish(h), name.sliced(j))) return true;
            h = fold(h, name[j - 1].unicode());
        }
        return !fromParent && test(finish(h), name);
    }
};

// An open-addressing table of 32-bit numbers (positions, indexes) under GeoSuffixHash hashes; the
// caller says what a number stands for through `same`.
class GeoHashSlots {
public:
    explicit GeoHashSlots(qsizetype expected = 0);
    template <typename Same>
    bool insert(quint64 hash, quint32 number, Same&& same) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        const quint32 tag = tagOf(hash);
        for (std::size_t i = tag & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (slot.number == kEmpty) {
                slot = Slot{number, tag};
                ++count_;
                return true;
            }
            if (slot.tag == tag && same(slot.number)) return false;
        }
    }
    template <typename Same>
    bool contains(quint64 hash, Same&& same) const {
        const quint32 tag = tagOf(hash);
        for (std::size_t i = tag & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.number == kEmpty) return false;
            if (slot.tag == tag && same(slot.number)) return true;
        }
    }
    std::size_t count() const { return count_; }

private:
    // The slot follows from the tag alone, so the table can grow without the texts.
    static quint32 tagOf(quint64 hash) { return quint32(hash ^ (hash >> 32)); }
    struct Slot {
        quint32 number;
        quint32 tag;
    };
    static constexpr quint32 kEmpty = 0xFFFFFFFFu;
    std::size_t mask() const { return slots_.size() - 1; }
    void grow();
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// A set of texts asked by GeoSuffixHash: one suffix walk per name.
class GeoSuffixTextSet {
public:
    void insert(QStringView text);
    bool contains(quint64 hash, QStringView text) const {
        return slots_.contains(hash, [&](quint32 n) { return QStringView(texts_[n]) == text; });
    }
    bool contains(QStringView text) const { return contains(GeoSuffixHash::of(text), text); }
    // The name or a suffix after one of its dots is in the set (`fromParent`: not the name).
    bool coversName(QStringView name, bool fromParent = false) const {
        return GeoSuffixHash::anySuffix(
            name, [&](quint64 h, QStringView suffix) { return contains(h, suffix); }, fromParent);
    }
    bool isEmpty() const { return texts_.isEmpty(); }

private:
    QStringList texts_;
    GeoHashSlots slots_;
};

}  // namespace vornak
