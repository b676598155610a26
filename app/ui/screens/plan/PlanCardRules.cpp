/*
 * Decides what the plan card says for each kind of plan, and does the arithmetic behind its bar
 * and its country line. planCardFor() first works out the date, note and progress from the expiry,
 * and then the switch on the plan's kind picks which of them the card takes. Only the free plan
 * uses the country counts, which merge the session's servers with the separate list of locked
 * ones. The current time comes in as a parameter, so nothing here reads a clock.
 */
#include "ui/screens/plan/PlanCardRules.h"

#include "common/SizeDateText.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace vornak {
namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kDefaultPeriodMs = 30 * kDayMs;

}  // namespace

// With 15 days left and no start, the result is 15 / 30 = 0.5; with a start 60 days before the end
// it is 15 / 60 = 0.25.
double periodFractionLeft(const QDateTime& expiresAt, const std::optional<QDateTime>& periodStart,
                          const QDateTime& now) {
    qint64 period = kDefaultPeriodMs;
    // The start must lie strictly before the end, which keeps the period positive and the division
    // below away from zero.
    if (periodStart && periodStart->isValid() && *periodStart < expiresAt) period = periodStart->msecsTo(expiresAt);
    const qint64 remaining = now.msecsTo(expiresAt);
    const double value = static_cast<double>(remaining) / static_cast<double>(period);
    if (std::isnan(value)) return 0;
    // An expiry already past gives a negative share and becomes 0. More time left than the period,
    // such as 45 days against the default 30, gives 1.5 and becomes 1.
    return std::clamp(value, 0.0, 1.0);
}

FreeCountryCounts freeCountryCounts(const QList<SessionServer>& servers, const QList<LockedServer>& locked,
                                    const UiStrings& strings) {
    // Sets of normalised codes, so several servers in one country count once. For example, an open
    // and a locked DE, a locked FR and a listed NL with plan "pro" give open 1, locked 2 and plan
    // "PRO".
    QSet<QString> open;
    QSet<QString> closed;
    for (const SessionServer& server : servers) {
        const QString code = server.countryCode.trimmed().toUpper();
        if (code.isEmpty() || isLimitServer(server)) continue;
        (server.locked ? closed : open).insert(code);
    }
    for (const LockedServer& server : locked) {
        const QString code = server.cc.trimmed().toUpper();
        if (!code.isEmpty() && !server.metered) closed.insert(code);
    }
    // A country with an open server is open, whatever else it has.
    closed.subtract(open);

    // This second pass has to follow the subtraction: a locked server in a country that also has
    // an open one must not add its plan name.
    QStringList names;
    for (const LockedServer& server : locked) {
        if (server.metered || !closed.contains(server.cc.trimmed().toUpper())) continue;
        // Upper case makes "pro" and "PRO" one name. A server without a plan falls back to the
        // paid plan's name or to "PRO", depending on its reason.
        const QString plan = server.plan.trimmed().toUpper();
        const QString name = !plan.isEmpty()                                  ? plan
                             : server.reason == QLatin1String("paid_required") ? strings.paidPlanName()
                                                                               : QStringLiteral("PRO");
        if (!names.contains(name)) names << name;
    }
    FreeCountryCounts counts;
    counts.open = open.isEmpty() ? 1 : static_cast<int>(open.size());
    counts.locked = static_cast<int>(closed.size());
    // Two different names leave the plan unset, and so does having none, as when the closed
    // countries come only from the session's servers, which add no name.
    if (names.size() == 1) counts.plan = names.first();
    return counts;
}

QString freeCountryLine(const FreeCountryCounts& counts, const UiStrings& strings) {
    return strings.countriesCountSummary(counts.open, counts.locked, counts.plan.value_or(QString()));
}

PlanCardModel planCardFor(const PlanStatus& plan, const std::optional<SessionData>& session,
                          const QList<LockedServer>& locked, const QDateTime& now, const UiStrings& strings) {
    PlanCardModel card;
    std::optional<QString> date;
    if (plan.expiresAt) date = formatDayMonthYear(*plan.expiresAt);
    std::optional<QString> note;
    // The note needs both the end and the day count. From exactly 24 hours upwards it shows the
    // count; below that, and also after the end has passed, it shows the less-than-a-day text.
    if (plan.expiresAt && plan.daysLeft)
        note = now.msecsTo(*plan.expiresAt) >= kDayMs ? strings.daysLeftInPlan(*plan.daysLeft)
                                                       : strings.lessThanDayLeft();
    std::optional<PlanCardProgress> progress;
    // Worked out for any plan with an end, but only the trial and paid cases below put it on the
    // card.
    if (plan.expiresAt) {
        const std::optional<QDateTime> start =
            session ? session->subscription.periodStart : std::optional<QDateTime>();
        progress = PlanCardProgress{plan.endingSoon ? QStringLiteral("warning") : QStringLiteral("success"),
                                    periodFractionLeft(*plan.expiresAt, start, now)};
    }
    const auto toPaywall = [](const QString& label) { return PlanCardAction{true, label, PlanCardTarget::paywall}; };

    // Without an end date the dated texts stay unset while the action remains. The `none` kind
    // gets a text and no action, so the card then offers no button.
    switch (plan.kind) {
    case PlanKind::none:
        card.text = strings.planDetailsNotLoaded();
        break;
    case PlanKind::inactive:
        if (date) card.text = strings.planEndedOn(*date);
        card.action = toPaywall(strings.renewSubscription());
        break;
    case PlanKind::free:
        card.pill = PlanCardPill{strings.freeLabel(), QStringLiteral("neutral"), QString()};
        card.text = freeCountryLine(
            freeCountryCounts(session ? session->servers : QList<SessionServer>{}, locked, strings), strings);
        card.action = toPaywall(strings.openAllCountriesAction());
        break;
    case PlanKind::trial:
        card.pill = PlanCardPill{strings.trialBadge(), QStringLiteral("neutral"), QString()};
        if (date) card.text = strings.everythingOpenUntil(*date);
        card.progress = progress;
        card.note = note;
        card.action = toPaywall(strings.keepEverything());
        break;
    case PlanKind::paid:
        card.progress = progress;
        card.note = note;
        // A plan about to end gets the primary renew action that leads to the paywall; otherwise
        // the action is the non-primary one that leads to account management.
        if (plan.endingSoon) {
            card.pill = PlanCardPill{strings.planEndingBadge(), QStringLiteral("warn"), QString()};
            if (date) card.text = strings.subscriptionEndsOn(*date);
            card.action = toPaywall(strings.renewSubscription());
        } else {
            card.pill = PlanCardPill{strings.activeStatus(), QStringLiteral("ok"), QStringLiteral("check")};
            // Without a session the plan is not taken as renewing, so the card states an end date
            // and promises no renewal.
            const bool renews = session && session->subscription.autoRenew == true;
            if (date) card.text = renews ? strings.renewsAutomaticallyOn(*date) : strings.endsOnDate(*date);
            card.action = PlanCardAction{false, strings.manageSubscriptionAction(), PlanCardTarget::manage};
        }
        break;
    }
    return card;
}

}  // namespace vornak
