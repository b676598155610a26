#include "backend/VpnCommandLog.h"

#include <algorithm>

namespace vornak {

namespace {
constexpr int kKept = 16;
}

VpnCommandLog& VpnCommandLog::instance() {
    static VpnCommandLog log;
    return log;
}

void VpnCommandLog::record(int number) {
    if (!recent_.isEmpty() && recent_.last() == number) return;
    ++count_;
    recent_.append(number);
    while (recent_.size() > kKept) recent_.removeFirst();
}

QList<int> VpnCommandLog::commandsSince(int earlierCount) const {
    const int diff = count_ - earlierCount;
    if (diff < 1) return {};
    const int n = std::min<int>(diff, static_cast<int>(recent_.size()));
    return recent_.mid(recent_.size() - n);
}

void VpnCommandLog::clear() {
    count_ = 0;
    recent_.clear();
}

}  // namespace vornak
