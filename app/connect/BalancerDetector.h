#pragma once
// Which of the balancer's proxy outbounds really carries the traffic. The core does not say which
// member its balancer picked, so the detector watches the members' downlink counters in windows of
// 6 seconds: a member that took more than 64 KiB and at least three quarters of a window's proxy
// downlink in two windows in a row is the active one. Counters that go back (a restarted core) or
// an active member that left the document start it over.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace vornak {

class BalancerDetector {
public:
    static constexpr qint64 kWindowMs = 6000;
    static constexpr qint64 kMinWinnerBytes = 65'536;
    static constexpr double kMinWinnerShare = 0.75;
    static constexpr int kWinsNeeded = 2;

    // One good poll: the downlink total of every proxy outbound that has one, in document order
    // (the first of two equal growths wins).
    void feed(const QList<QPair<QString, qint64>>& downlinks, qint64 nowMs);
    void reset();

    const std::optional<QString>& activeTag() const { return active_; }
    // The active member's downlink in the window that made it active.
    qint64 activeWindowBytes() const { return activeBytes_; }

private:
    void evaluate(const QList<QPair<QString, qint64>>& downlinks);

    std::optional<QString> active_;
    qint64 activeBytes_ = 0;
    std::optional<QString> candidate_;
    int candidateWins_ = 0;
    std::optional<qint64> windowStartMs_;
    QHash<QString, qint64> windowCounters_;
    QHash<QString, qint64> lastSeen_;
};

}  // namespace vornak
