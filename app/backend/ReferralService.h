#pragma once
// Applying an invitation code, pasted alone or inside an invitation link. An applied code makes the
// account count as invited, so one forced session refresh follows to show it.
#include "backend/ApiClient.h"
#include "common/EnumTraits.h"
#include "common/Json.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class ReferralApplyOutcome { ok, alreadyReferred, failed, invalidCode, network, selfReferral, unavailable };
VORNAK_ENUM_TRAITS(ReferralApplyOutcome, {E::ok, "ok", "ok"}, {E::alreadyReferred, "alreadyReferred", "alreadyReferred"},
                   {E::failed, "failed", "failed"}, {E::invalidCode, "invalidCode", "invalidCode"},
                   {E::network, "network", "network"}, {E::selfReferral, "selfReferral", "selfReferral"},
                   {E::unavailable, "unavailable", "unavailable"})

struct ReferralOutcome {
    ReferralApplyOutcome status = ReferralApplyOutcome::invalidCode;
    QString message;
    // The account now counts as invited.
    bool isApplied() const {
        return status == ReferralApplyOutcome::ok || status == ReferralApplyOutcome::alreadyReferred;
    }
    bool operator==(const ReferralOutcome&) const = default;
};

// The code in pasted text (after "ref=" when the text holds it), upper case, 1 to 32 characters;
// empty when there is none.
QString extractReferralCode(const QString& text);
ReferralOutcome parseReferralResponse(int status, const std::optional<Json>& answer);

class ReferralService {
public:
    using ForcedSync = std::function<QCoro::Task<>()>;

    static ReferralService& instance();
    // Defaults: the process's backend client and a forced load of the process's session.
    explicit ReferralService(ApiClient* api = nullptr, ForcedSync forcedSync = {});

    QCoro::Task<ReferralOutcome> applyReferral(QString text);
    // A session refresh started by an applied code is still running.
    bool followUpRunning() const { return followUpRunning_; }

private:
    QCoro::Task<> runFollowUp();
    ApiClient& api() const { return api_ ? *api_ : ApiClient::instance(); }

    ApiClient* api_;
    ForcedSync forcedSync_;
    bool followUpRunning_ = false;
};

}  // namespace vornak
