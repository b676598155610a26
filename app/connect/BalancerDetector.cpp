#include "connect/BalancerDetector.h"

namespace vornak {

namespace {

const qint64* find(const QList<QPair<QString, qint64>>& counters, const QString& tag) {
    for (const auto& [t, v] : counters)
        if (t == tag) return &v;
    return nullptr;
}

}  // namespace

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
    for (const auto& [tag, value] : downlinks)
        if (const qint64* seen = find(lastSeen_, tag); seen && value < *seen) wentBack = true;
    if (wentBack || (active_ && !find(downlinks, *active_))) reset();
    lastSeen_ = downlinks;

    if (!windowStartMs_) {
        windowStartMs_ = nowMs;
        windowCounters_ = downlinks;
        return;
    }
    for (const auto& [tag, value] : downlinks)
        if (!find(windowCounters_, tag)) windowCounters_.append({tag, value});
    if (nowMs - *windowStartMs_ < kWindowMs) return;
    evaluate(downlinks);
    windowStartMs_ = nowMs;
    windowCounters_ = downlinks;
}

void BalancerDetector::evaluate(const QList<QPair<QString, qint64>>& downlinks) {
    std::optional<QString> winner;
    qint64 winnerGrowth = 0;
    qint64 total = 0;
    for (const auto& [tag, value] : downlinks) {
        const qint64* start = find(windowCounters_, tag);
        if (!start) continue;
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
