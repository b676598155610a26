#pragma once
// The texts of the account pages, worked out from the session, the device list and the referral
// record, so that the pages only show them and tests read them without a window.
#include "backend/DevicesService.h"
#include "backend/PlanStatus.h"
#include "backend/ReferralService.h"
#include "backend/SessionData.h"
#include "i18n/UiStrings.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vornak {

// The plan line of the account card and page.
QString planStatusText(const PlanStatus& plan, const UiStrings& strings);
// The session's plan at `now`; none (another account's session, or none loaded) reads as no plan.
PlanStatus accountPlan(const std::optional<SessionData>& session, const QDateTime& now, const UiStrings& strings);

// "2 of 5 devices"; a limit below 1 leaves the limit out.
QString devicesCounterText(qint64 used, qint64 limit, const UiStrings& strings);
// The account page's devices subtitle: only for a session with a device limit of at least 1.
QString accountDevicesSubtitle(const std::optional<SessionData>& session, const UiStrings& strings);

// "just now", "5 min ago", "3 h ago", "2 d ago" by whole elapsed units, rounded down.
QString lastSeenText(const QDateTime& lastSeen, const QDateTime& now, const UiStrings& strings);
// The row's title: the name, or the platform for a device without one.
QString deviceTitle(const DeviceEntry& device);
// The row's second line: the system, when last seen, and the inactive mark, joined by " · ".
QString deviceInfoLine(const DeviceEntry& device, const QDateTime& now, const UiStrings& strings);
// The icon of the row's tile by platform ("phone", "laptop" or "devices").
QString deviceIconName(const QString& platform);

// The card's description: the headline, else the general or the bonus-days invitation.
QString referralDescription(const ReferralInfo& info, const UiStrings& strings);
// The card's terms line (empty when there is nothing to say).
QString referralTerms(const ReferralInfo& info, const UiStrings& strings);
// What sharing copies: the code line, and the link under it when there is one.
QString invitationText(const ReferralInfo& info, const UiStrings& strings);

// What the code sheet does with an answer.
struct ReferralApplyView {
    bool close = false;   // the sheet closes ...
    bool result = false;  // ... with this value
    QString toast;        // shown when closing
    QString error;        // shown under the field when staying
    bool operator==(const ReferralApplyView&) const = default;
};
ReferralApplyView referralApplyView(const ReferralOutcome& outcome, const UiStrings& strings);

}  // namespace vornak
