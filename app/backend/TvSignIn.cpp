#include "backend/TvSignIn.h"

#include "backend/ApiEndpointManager.h"
#include "backend/BusyIndicator.h"
#include "backend/ErrorAnswers.h"
#include "backend/SessionData.h"

#include <QRegularExpression>
#include <QUrl>

namespace vornak {
namespace {

constexpr int kNameCodePoints = 64;

std::optional<qint64> retryAfterOf(const std::optional<Json>& answer) {
    if (!answer || !answer->is_object()) return std::nullopt;
    const auto seconds = sessionjson::looseInt(*answer, "retry_after");
    if (!seconds || *seconds < 1) return std::nullopt;
    return seconds;
}

QString codeOf(const std::optional<Json>& answer) { return answerErrorCode(answer); }

// "вход на ТВ: …" lines: only the outcome, never the code or the TV's name.
const QString kLogPrefix = QStringLiteral("вход на ТВ: ");

}  // namespace

QString normaliseTvCode(const QString& code) {
    QString out;
    out.reserve(code.size());
    for (QChar c : code)
        if (!c.isSpace() && c != QLatin1Char('-')) out += c;
    return out.toUpper();
}

bool isValidTvCode(const QString& code) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{6}$"));
    return pattern.match(code).hasMatch();
}

QString tvDisplayName(const QString& raw) {
    QString text = raw;
    for (QChar& c : text)
        if (c.unicode() <= 0x1F || c.unicode() == 0x7F) c = QLatin1Char(' ');
    text = text.simplified();
    qsizetype end = 0;
    int points = 0;
    while (end < text.size() && points < kNameCodePoints) {
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
        ++points;
    }
    return text.left(end);
}

TvCodeInfo parseTvCodeInfo(int status, const std::optional<Json>& answer) {
    TvCodeInfo info;
    const QString code = codeOf(answer);
    if (status == 0) {
        info.status = TvInfoStatus::network;
    } else if (status == 401) {
        info.status = TvInfoStatus::unauthorized;
    } else if (status == 429 || code == QLatin1String("too_many_attempts")) {
        info.status = TvInfoStatus::tooManyAttempts;
        info.retryAfterSeconds = retryAfterOf(answer);
    } else if (status == 404 || code == QLatin1String("not_found")) {
        info.status = TvInfoStatus::notFound;
    } else if (status < 200 || status > 299 || !answer || !answer->is_object()) {
        info.status = TvInfoStatus::serverError;
    } else {
        info.status = TvInfoStatus::ok;
        info.deviceName = tvDisplayName(sessionjson::text(*answer, "device_name"));
        const QString platform = sessionjson::text(*answer, "platform").trimmed().toLower();
        info.platform = platform == QLatin1String("androidtv") ? TvDevicePlatform::androidTv
                        : platform == QLatin1String("tvos")    ? TvDevicePlatform::appleTv
                                                               : TvDevicePlatform::other;
        const QString created = sessionjson::text(*answer, "created_at").trimmed();
        QDateTime at = QDateTime::fromString(created, Qt::ISODateWithMs);
        if (!at.isValid()) at = QDateTime::fromString(created, Qt::ISODate);
        if (!created.isEmpty() && at.isValid()) info.createdAt = at;
    }
    return info;
}

TvDecision parseTvDecision(int status, const std::optional<Json>& answer) {
    TvDecision d;
    const QString code = codeOf(answer);
    const QString message = answerMessage(answer);
    if (status == 0) {
        d.status = TvDecisionStatus::network;
    } else if (status == 401) {
        d.status = TvDecisionStatus::unauthorized;
    } else if (status == 409 || code == QLatin1String("device_limit")) {
        d.status = TvDecisionStatus::deviceLimit;
        d.message = message;
    } else if (status == 429 || code == QLatin1String("too_many_attempts")) {
        d.status = TvDecisionStatus::tooManyAttempts;
        d.message = message;
        d.retryAfterSeconds = retryAfterOf(answer);
    } else if (status == 404 || code == QLatin1String("not_found")) {
        d.status = TvDecisionStatus::notFound;
    } else if (status >= 200 && status <= 299 && answer && answer->is_object() &&
               sessionjson::trueOnly(*answer, "ok")) {
        d.status = TvDecisionStatus::ok;
    } else {
        d.status = TvDecisionStatus::serverError;
        d.message = message;
    }
    return d;
}

ApiClient& TvSignIn::api() const { return api_ ? *api_ : ApiClient::instance(); }

QCoro::Task<TvCodeInfo> TvSignIn::lookupCode(QString code) {
    const QString n = normaliseTvCode(code);
    if (!isValidTvCode(n)) co_return TvCodeInfo{};
    ApiClient& client = api();
    const QString path = QStringLiteral("/auth/tv/") + QString::fromLatin1(QUrl::toPercentEncoding(n));
    auto running = runWithBusyIndicator<TvCodeInfo>(client.endpointManager(), [&client, path]() -> QCoro::Task<TvCodeInfo> {
        auto looking = client.tvLookup(path);
        const ApiResult first = co_await looking;
        TvCodeInfo info = parseTvCodeInfo(first.status, first.data);
        if (info.status == TvInfoStatus::network) {
            auto refreshing = client.loadAppConfigOnce();
            if (co_await refreshing) {
                auto again = client.tvLookup(path);
                const ApiResult second = co_await again;
                info = parseTvCodeInfo(second.status, second.data);
            }
        }
        co_return info;
    });
    const TvCodeInfo info = co_await running;
    client.writeLog(info.status == TvInfoStatus::ok
                        ? kLogPrefix + QStringLiteral("телефон открыл подтверждение")
                        : kLogPrefix + QStringLiteral("устройство не показано — ") + memberName(info.status));
    co_return info;
}

QCoro::Task<TvDecision> TvSignIn::approve(QString code) { return decide(std::move(code), true); }

QCoro::Task<TvDecision> TvSignIn::deny(QString code) { return decide(std::move(code), false); }

QCoro::Task<TvDecision> TvSignIn::decide(QString code, bool approve) {
    const QString n = normaliseTvCode(code);
    if (!isValidTvCode(n)) co_return TvDecision{};
    ApiClient& client = api();
    const QString path = approve ? QStringLiteral("/auth/tv/approve") : QStringLiteral("/auth/tv/deny");
    const Json body{{"user_code", n.toStdString()}};
    auto running = runWithBusyIndicator<TvDecision>(client.endpointManager(), [&client, path, body]() -> QCoro::Task<TvDecision> {
        auto posting = client.post(path, body);
        const ApiResult first = co_await posting;
        TvDecision d = parseTvDecision(first.status, first.data);
        if (d.status == TvDecisionStatus::network) {
            auto refreshing = client.loadAppConfigOnce();
            if (co_await refreshing) {
                auto again = client.post(path, body);
                const ApiResult second = co_await again;
                d = parseTvDecision(second.status, second.data);
            }
        }
        co_return d;
    });
    const TvDecision d = co_await running;
    const QString word = approve ? QStringLiteral("подтверждение") : QStringLiteral("«Это не я»");
    QString line;
    if (d.status == TvDecisionStatus::ok)
        line = approve ? QStringLiteral("вход подтверждён с телефона") : QStringLiteral("вход отклонён с телефона");
    else if (d.status == TvDecisionStatus::deviceLimit)
        line = word + QStringLiteral(" — лимит устройств");
    else
        line = word + QStringLiteral(" не прошло — ") + memberName(d.status);
    client.writeLog(kLogPrefix + line);
    co_return d;
}

}  // namespace vornak
