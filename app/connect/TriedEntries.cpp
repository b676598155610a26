/*
 * Both changing methods return whether the set really changed, so a repeat or empty call reports
 * false.
 */
#include "connect/TriedEntries.h"

namespace vornak {

bool TriedEntries::add(const QString& label) {
    if (label.isEmpty() || labels_.contains(label)) return false;
    labels_.insert(label);
    return true;
}

bool TriedEntries::clear() {
    if (labels_.isEmpty()) return false;
    labels_.clear();
    return true;
}

}  // namespace vornak
