#include "backend/ReferralService.h"

#include "backend/ErrorAnswers.h"
#include "backend/SessionSync.h"
#include "common/Async.h"

namespace vornak {

QString extractReferralCode(const QString& text) {
    QString code = text.trimmed();
    if (code.isEmpty()) return {};
    const qsizetype ref = code.indexOf(QLatin1String("ref="));
    if (ref >= 0) {
        code = code.mid(ref + 4);
        qsizetype end = 0;
        while (end < code.size() && code.at(end) != QLatin1Char('&') && code.at(end) != QLatin1Char('#') &&
               !code.at(end).isSpace())
            ++end;
        code.truncate(end);
    }
    QString out;
    for (QChar c : code)
        if (!c.isSpace()) out += c;
    out = out.toUpper();
    return out.size() >= 1 && out.size() <= 32 ? out : QString();
}

ReferralOutcome parseReferralResponse(int status, const std::optional<Json>& answer) {
    ReferralOutcome r;
    r.message = answerMessage(answer);
    const QString code = answerErrorCode(answer);
    if (code == QLatin1String("already_referred"))
        r.status = ReferralApplyOutcome::alreadyReferred;
    else if (code == QLatin1String("self_referral"))
        r.status = ReferralApplyOutcome::selfReferral;
    else if (code == QLatin1String("invalid_code"))
        r.status = ReferralApplyOutcome::invalidCode;
    else if (code == QLatin1String("unavailable"))
        r.status = ReferralApplyOutcome::unavailable;
    else if (status == 0)
        r.status = ReferralApplyOutcome::network;
    else if (status >= 200 && status <= 299) {
        const bool refused = answer && answer->is_object() && !sessionjson::falseOnly(*answer, "ok");
        r.status = refused ? ReferralApplyOutcome::failed : ReferralApplyOutcome::ok;
    } else if (status == 409)
        r.status = ReferralApplyOutcome::alreadyReferred;
    else if (status == 400 || status == 404)
        r.status = ReferralApplyOutcome::invalidCode;
    else if (status < 500)
        r.status = ReferralApplyOutcome::failed;
    else
        r.status = ReferralApplyOutcome::unavailable;
    return r;
}

ReferralService& ReferralService::instance() {
    static ReferralService service;
    return service;
}

ReferralService::ReferralService(ApiClient* api, ForcedSync forcedSync)
    : api_(api), forcedSync_(std::move(forcedSync)) {
    if (!forcedSync_)
        forcedSync_ = []() -> QCoro::Task<> {
            auto syncing = SessionSync::instance().sync(true);
            co_await syncing;
        };
}

QCoro::Task<ReferralOutcome> ReferralService::applyReferral(QString text) {
    const QString code = extractReferralCode(text);
    if (code.isEmpty()) co_return ReferralOutcome{};
    auto posting = api().post(QStringLiteral("/referral/apply"), Json{{"code", code.toStdString()}});
    const ApiResult result = co_await posting;
    const ReferralOutcome outcome = parseReferralResponse(result.status, result.data);
    api().writeLog(QStringLiteral("реферал: ") + memberName(outcome.status) + QStringLiteral(" (http ") +
                   QString::number(result.status) + QLatin1Char(')'));
    // Not awaited: the caller has its outcome at once, and the refreshed session shows when it comes.
    if (outcome.isApplied() && !followUpRunning_) {
        followUpRunning_ = true;
        detach(runFollowUp());
    }
    co_return outcome;
}

QCoro::Task<> ReferralService::runFollowUp() {
    try {
        auto syncing = forcedSync_();
        co_await syncing;
    } catch (...) {
    }
    followUpRunning_ = false;
}

}  // namespace vornak
