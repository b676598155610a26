#pragma once
// The plan tab's status card, worked out from the plan status, the session and the clock: which
// pill, line, bar, note and action it shows, the bar's share of the paid period still ahead, the
// free plan's country line, and where the compact manage action stands in the metered layout.
#include "backend/PlanStatus.h"
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"
#include "servers/LockedServers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vornak {

struct PlanCardPill {
    QString text;
    QString tone;  // a StatusChip tone: "neutral", "ok", "warn"
    QString icon;  // "" for none
    bool operator==(const PlanCardPill&) const = default;
};

struct PlanCardProgress {
    QString tone;  // a ProgressBar tone: "success" or "warning"
    double value = 0;
    bool operator==(const PlanCardProgress&) const = default;
};

enum class PlanCardTarget { paywall, manage };

struct PlanCardAction {
    bool primary = true;
    QString label;
    PlanCardTarget target = PlanCardTarget::paywall;
    bool operator==(const PlanCardAction&) const = default;
};

struct PlanCardModel {
    std::optional<PlanCardPill> pill;
    std::optional<QString> text;
    std::optional<PlanCardProgress> progress;
    std::optional<QString> note;
    std::optional<PlanCardAction> action;
    bool operator==(const PlanCardModel&) const = default;
};

// The share of the paid period still ahead, 0..1: measured against the period from `periodStart`
// when that lies before `expiresAt`, else against 30 days; whole milliseconds; not a number gives 0.
double periodFractionLeft(const QDateTime& expiresAt, const std::optional<QDateTime>& periodStart,
                          const QDateTime& now);

struct FreeCountryCounts {
    int open = 1;  // never 0: a free plan always has its one country
    int locked = 0;
    std::optional<QString> plan;  // named only when every locked country names the same plan
    bool operator==(const FreeCountryCounts&) const = default;
};
FreeCountryCounts freeCountryCounts(const QList<SessionServer>& servers, const QList<LockedServer>& locked,
                                    const UiStrings& strings);
// "3 countries · 5 more in PRO".
QString freeCountryLine(const FreeCountryCounts& counts, const UiStrings& strings);

// The card for the plan at `now`; `session` none reads as the not-loaded card.
PlanCardModel planCardFor(const PlanStatus& plan, const std::optional<SessionData>& session,
                          const QList<LockedServer>& locked, const QDateTime& now, const UiStrings& strings);

// In the metered layout the compact manage action stands beside the note and bar when the width
// leaves its label this much room besides; else below them.
inline constexpr qreal kCompactActionBesideReserve = 148;
inline bool compactActionBeside(qreal availableWidth, qreal labelWidth) {
    return availableWidth >= labelWidth + kCompactActionBesideReserve;
}

}  // namespace vornak
