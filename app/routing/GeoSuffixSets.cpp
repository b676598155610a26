#include "routing/GeoSuffixSets.h"

namespace vornak {

GeoHashSlots::GeoHashSlots(qsizetype expected) {
    std::size_t size = 16;
    while (size < std::size_t(expected) * 2) size *= 2;
    slots_.assign(size, Slot{kEmpty, 0});
}

void GeoHashSlots::grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{kEmpty, 0});
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.number == kEmpty) continue;
        std::size_t i = slot.tag & mask();
        while (slots_[i].number != kEmpty) i = (i + 1) & mask();
        slots_[i] = slot;
    }
}

void GeoSuffixTextSet::insert(QStringView text) {
    const auto number = quint32(texts_.size());
    if (slots_.insert(GeoSuffixHash::of(text), number, [&](quint32 n) { return QStringView(texts_[n]) == text; }))
        texts_ << text.toString();
}

}  // namespace vornak
