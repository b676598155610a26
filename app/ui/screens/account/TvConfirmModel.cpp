#include "ui/screens/account/TvConfirmModel.h"

#include "i18n/LanguageChanges.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/TvLinkHandler.h"
#include "ui/shell/Router.h"

#include <QLocale>

namespace vornak {

QString memberName(TvConfirmPhase phase) {
    switch (phase) {
    case TvConfirmPhase::loading: return QStringLiteral("loading");
    case TvConfirmPhase::ready: return QStringLiteral("ready");
    case TvConfirmPhase::approving: return QStringLiteral("approving");
    case TvConfirmPhase::denying: return QStringLiteral("denying");
    case TvConfirmPhase::approved: return QStringLiteral("approved");
    case TvConfirmPhase::denied: return QStringLiteral("denied");
    case TvConfirmPhase::expired: return QStringLiteral("expired");
    case TvConfirmPhase::deviceLimit: return QStringLiteral("deviceLimit");
    case TvConfirmPhase::tooMany: return QStringLiteral("tooMany");
    case TvConfirmPhase::failed: return QStringLiteral("failed");
    case TvConfirmPhase::signedOut: return QStringLiteral("signedOut");
    }
    return QStringLiteral("loading");
}

QString tooManyText(std::optional<qint64> retryAfterSeconds, const UiStrings& strings) {
    if (!retryAfterSeconds) return strings.tooManyAttemptsTryLater();
    const qint64 minutes = (*retryAfterSeconds + 59) / 60;
    return strings.tooManyAttemptsRetryInMinutes(static_cast<int>(std::max<qint64>(minutes, 1)));
}

QString formatTvCode(const QString& code) {
    const QString normalised = normaliseTvCode(code);
    if (isValidTvCode(normalised)) return normalised.left(3) + QLatin1Char('-') + normalised.right(3);
    return code.trimmed().toUpper();
}

QString tvDeviceTitle(const QString& name, const QString& platformLabel) {
    if (!platformLabel.isEmpty() && !name.toLower().contains(platformLabel.toLower()))
        return name + QStringLiteral(" · ") + platformLabel;
    return name;
}

QString tvPlatformLabel(TvDevicePlatform platform) {
    switch (platform) {
    case TvDevicePlatform::androidTv: return QStringLiteral("Android TV");
    case TvDevicePlatform::appleTv: return QStringLiteral("Apple TV");
    case TvDevicePlatform::other: return QString();
    }
    return QString();
}

TvConfirmModel::TvConfirmModel(QObject* parent) : QObject(parent) {
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &TvConfirmModel::changed);
}

TvConfirmModel::~TvConfirmModel() = default;

void TvConfirmModel::setCode(const QString& code) {
    if (code == code_) return;
    code_ = code;
    emit changed();
}

void TvConfirmModel::setPage(QQuickItem* page) {
    if (page == page_) return;
    page_ = page;
    emit changed();
}

QString TvConfirmModel::deviceTitle() const {
    const QString label = info_ ? tvPlatformLabel(info_->platform) : QString();
    QString name = info_ ? info_->deviceName.trimmed() : QString();
    if (name.isEmpty()) name = label.isEmpty() ? currentStrings()->deviceKindTv() : label;
    return tvDeviceTitle(name, label);
}

QString TvConfirmModel::requestLine() const {
    if (!info_ || !info_->createdAt) return QString();
    const QString time = QLocale::system().toString(info_->createdAt->toLocalTime().time(), QLocale::ShortFormat);
    return currentStrings()->tvRequestTime(time);
}

void TvConfirmModel::setPhase(TvConfirmPhase phase) {
    phase_ = phase;
    emit changed();
}

void TvConfirmModel::start() {
    if (started_) return;
    started_ = true;
    detach(loadCode());
}

QCoro::Task<> TvConfirmModel::loadCode() {
    setPhase(TvConfirmPhase::loading);
    const auto lookup = AccountServices::instance().lookupTvCode;
    if (!lookup) co_return;
    const auto alive = lifetime_.watch();
    const TvCodeInfo result = co_await lookup(code_);
    if (!alive || !shown()) co_return;
    switch (result.status) {
    case TvInfoStatus::ok:
        info_ = result;
        setPhase(TvConfirmPhase::ready);
        break;
    case TvInfoStatus::notFound: setPhase(TvConfirmPhase::expired); break;
    case TvInfoStatus::tooManyAttempts:
        message_ = tooManyText(result.retryAfterSeconds, *currentStrings());
        setPhase(TvConfirmPhase::tooMany);
        break;
    case TvInfoStatus::unauthorized: onUnauthorized(true); break;
    case TvInfoStatus::serverError: fail(false, true); break;
    case TvInfoStatus::network: fail(true, true); break;
    }
}

QCoro::Task<> TvConfirmModel::decide(bool approve) {
    if (phase_ != TvConfirmPhase::ready) co_return;
    const auto decideTv = AccountServices::instance().decideTv;
    if (!decideTv) co_return;
    setPhase(approve ? TvConfirmPhase::approving : TvConfirmPhase::denying);
    const auto alive = lifetime_.watch();
    const TvDecision result = co_await decideTv(code_, approve);
    if (!alive || !shown()) co_return;
    switch (result.status) {
    case TvDecisionStatus::ok:
        setPhase(approve ? TvConfirmPhase::approved : TvConfirmPhase::denied);
        closeTimer_.start(kCloseDelayMs, [this] { close(); });
        break;
    case TvDecisionStatus::deviceLimit:
        message_ = result.message.trimmed().isEmpty() ? currentStrings()->deviceLimitDisconnectOne()
                                                      : result.message.trimmed();
        setPhase(TvConfirmPhase::deviceLimit);
        break;
    case TvDecisionStatus::notFound: setPhase(TvConfirmPhase::expired); break;
    case TvDecisionStatus::tooManyAttempts:
        message_ = tooManyText(result.retryAfterSeconds, *currentStrings());
        setPhase(TvConfirmPhase::tooMany);
        break;
    case TvDecisionStatus::unauthorized: onUnauthorized(false); break;
    case TvDecisionStatus::serverError: fail(false, false); break;
    case TvDecisionStatus::network: fail(true, false); break;
    }
}

void TvConfirmModel::onUnauthorized(bool retryWithLookup) {
    const auto signedIn = AccountServices::instance().isSignedIn;
    if (signedIn && signedIn()) {
        fail(true, retryWithLookup);
        return;
    }
    if (!code_.isEmpty()) TvLinkHandler::instance().restorePendingLink(code_);
    setPhase(TvConfirmPhase::signedOut);
}

void TvConfirmModel::fail(bool network, bool retryWithLookup) {
    retryWithLookup_ = retryWithLookup;
    const auto strings = currentStrings();
    message_ = network ? strings->serverUnreachableCheckInternet() : strings->serverTemporarilyUnavailable();
    setPhase(TvConfirmPhase::failed);
}

void TvConfirmModel::retry() {
    if (phase_ != TvConfirmPhase::failed) return;
    if (retryWithLookup_ || !info_)
        detach(loadCode());
    else
        setPhase(TvConfirmPhase::ready);
}

QCoro::Task<> TvConfirmModel::openDevicesNow() {
    Router* router = appRouter();
    if (!router || phase_ != TvConfirmPhase::deviceLimit) co_return;
    const auto alive = lifetime_.watch();
    co_await router->pushUntilPopped(QStringLiteral("/devices"));
    if (!alive || !shown()) co_return;
    if (phase_ == TvConfirmPhase::deviceLimit) setPhase(TvConfirmPhase::ready);
}

void TvConfirmModel::close() {
    closeTimer_.stop();
    if (closed_) return;
    closed_ = true;
    if (Router* router = appRouter()) {
        if (router->canPop())
            router->pop();
        else
            router->go(QStringLiteral("/home"));
    }
}

}  // namespace vornak
