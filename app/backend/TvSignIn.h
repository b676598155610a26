#pragma once
// Approving a sign-in on a television from this signed-in app: the TV shows a six-character code,
// the user looks it up here (which device asks) and approves or refuses it. Stateless operations on
// the process's backend client; nothing throws to the caller.
#include "backend/ApiClient.h"
#include "common/EnumTraits.h"
#include "common/Json.h"

#include <QDateTime>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class TvInfoStatus { ok, notFound, tooManyAttempts, unauthorized, network, serverError };
VORNAK_ENUM_TRAITS(TvInfoStatus, {E::ok, "ok", "ok"}, {E::notFound, "notFound", "notFound"},
                   {E::tooManyAttempts, "tooManyAttempts", "tooManyAttempts"},
                   {E::unauthorized, "unauthorized", "unauthorized"}, {E::network, "network", "network"},
                   {E::serverError, "serverError", "serverError"})

enum class TvDevicePlatform { androidTv, appleTv, other };

enum class TvDecisionStatus { ok, deviceLimit, notFound, tooManyAttempts, unauthorized, network, serverError };
VORNAK_ENUM_TRAITS(TvDecisionStatus, {E::ok, "ok", "ok"}, {E::deviceLimit, "deviceLimit", "deviceLimit"},
                   {E::notFound, "notFound", "notFound"},
                   {E::tooManyAttempts, "tooManyAttempts", "tooManyAttempts"},
                   {E::unauthorized, "unauthorized", "unauthorized"}, {E::network, "network", "network"},
                   {E::serverError, "serverError", "serverError"})

struct TvCodeInfo {
    TvInfoStatus status = TvInfoStatus::notFound;
    QString deviceName;  // for display: control characters gone, at most 64 code points
    TvDevicePlatform platform = TvDevicePlatform::other;
    std::optional<QDateTime> createdAt;
    std::optional<qint64> retryAfterSeconds;  // only with tooManyAttempts
    bool operator==(const TvCodeInfo&) const = default;
};

struct TvDecision {
    TvDecisionStatus status = TvDecisionStatus::notFound;
    QString message;  // the backend's, trimmed
    std::optional<qint64> retryAfterSeconds;
    bool operator==(const TvDecision&) const = default;
};

// White space and dashes removed, upper case.
QString normaliseTvCode(const QString& code);
// Six characters of A-Z and 0-9 (test a normalised code).
bool isValidTvCode(const QString& code);
// The name a TV gave itself, made safe to show: controls become spaces, white space runs collapse,
// and it is cut to 64 code points without splitting a surrogate pair.
QString tvDisplayName(const QString& raw);

TvCodeInfo parseTvCodeInfo(int status, const std::optional<Json>& answer);
TvDecision parseTvDecision(int status, const std::optional<Json>& answer);

class TvSignIn {
public:
    // The process's backend client unless one is given.
    explicit TvSignIn(ApiClient* api = nullptr) : api_(api) {}

    QCoro::Task<TvCodeInfo> lookupCode(QString code);
    QCoro::Task<TvDecision> approve(QString code);
    QCoro::Task<TvDecision> deny(QString code);

private:
    ApiClient& api() const;
    QCoro::Task<TvDecision> decide(QString code, bool approve);

    ApiClient* api_;
};

}  // namespace vornak
