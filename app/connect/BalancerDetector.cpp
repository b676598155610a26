#include "connect/BalancerDetector.h"

namespace vornak {

void BalancerDetector::reset() {
    active_.reset();
    activeBytes_ = 0;
    candidate_.reset();
    candidateWins_ = 0;
    windowStartMs_.reset();
    windowCounters_.clear();
    lastSeen_.clear();
}

void BalancerDetector::feed(const QList<QPair<QString, qint64>>& downlinks, qint64 nowMs) {
    if (downlinks.isEmpty()) {
        reset();
        return;
    }
    bool wentBack = false;
    bool activeThere = false;
    for (const auto& [tag, value] : downlinks) {
        if (const auto seen = lastSeen_.constFind(tag); seen != lastSeen_.constEnd() && value < *seen) wentBack = true;
        if (active_ && tag == *active_) activeThere = true;
    }
    if (wentBack || (active_ && !activeThere)) reset();
    lastSeen_.clear();
    for (const auto& [tag, value] : downlinks) lastSeen_.insert(tag, value);

    if (!windowStartMs_) {
        windowStartMs_ = nowMs;
        windowCounters_ = lastSeen_;
        return;
    }
    for (const auto& [tag, value] : downlinks)
        if (!windowCounters_.contains(tag)) windowCounters_.insert(tag, value);
    if (nowMs - *windowStartMs_ < kWindowMs) return;
    evaluate(downlinks);
    windowStartMs_ = nowMs;
    windowCounters_ = lastSeen_;
}

void BalancerDetector::evaluate(const QList<QPair<QString, qint64>>& downlinks) {
    std::optional<QString> winner;
    qint64 winnerGrowth = 0;
    qint64 total = 0;
    for (const auto& [tag, value] : downlinks) {
        const auto start = windowCounters_.constFind(tag);
        if (start == windowCounters_.constEnd()) continue;
        const qint64 growth = value - *start;
        if (growth < 1) continue;
        total += growth;
        if (!winner || growth > winnerGrowth) {
            winner = tag;
            winnerGrowth = growth;
        }
    }
    if (!winner || winnerGrowth < kMinWinnerBytes ||
        static_cast<double>(winnerGrowth) < kMinWinnerShare * static_cast<double>(total)) {
        candidate_.reset();
        candidateWins_ = 0;
        return;
    }
    if (candidate_ == winner) {
        ++candidateWins_;
    } else {
        candidate_ = winner;
        candidateWins_ = 1;
    }
    if (candidateWins_ >= kWinsNeeded && active_ != winner) {
        active_ = winner;
        activeBytes_ = winnerGrowth;
    }
}

}  // namespace vornak
