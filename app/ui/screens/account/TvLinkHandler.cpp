#include "ui/screens/account/TvLinkHandler.h"

#include "backend/TvSignIn.h"
#include "common/Clock.h"
#include "log/AppLog.h"
#include "ui/screens/account/TvDeepLink.h"

#include <QRegularExpression>

#ifndef VORNAK_RECEIVE_TV_LINKS
#define VORNAK_RECEIVE_TV_LINKS 0
#endif

namespace vornak {

bool receivesTvLinks() { return VORNAK_RECEIVE_TV_LINKS != 0; }

std::optional<QString> tvCodeFromLink(const QString& link, std::optional<QString> siteHost) {
    const std::optional<QStringList> segments = tvDeepLinkParse(link, std::move(siteHost));
    if (!segments) return std::nullopt;
    if (segments->size() != 1) return QString();
    const QString code = normaliseTvCode(segments->first());
    static const QRegularExpression kCode(QStringLiteral("^[A-Z0-9]{6}$"));
    return kCode.match(code).hasMatch() ? code : QString();
}

bool isTvLinkTargetRoute(const QString& location) {
    for (const char* tab : {"/home", "/countries", "/plan", "/more"}) {
        const QString path = QLatin1String(tab);
        if (location == path || location.startsWith(path + QLatin1Char('/'))) return true;
    }
    return location == QLatin1String("/devices") || location == QLatin1String("/subscription");
}

TvLinkStep tvLinkAction(const QString& location, bool signedIn) {
    if (signedIn) return isTvLinkTargetRoute(location) ? TvLinkStep::show : TvLinkStep::wait;
    return location == QLatin1String("/login") ? TvLinkStep::hintSignIn : TvLinkStep::wait;
}

TvLinkHandler& TvLinkHandler::instance() {
    static TvLinkHandler handler;
    return handler;
}

void TvLinkHandler::start() {
    if (!receivesTvLinks() || listening_ || !linkSource_) return;
    try {
        source_ = linkSource_([this](const QString& link) { acceptLink(link); });
        listening_ = true;
    } catch (...) {
        // A platform that cannot deliver links leaves the feature quiet; nothing to tell the user.
    }
}

bool TvLinkHandler::acceptLink(const QString& link) {
    const std::optional<QString> code = tvCodeFromLink(link);
    if (!code) return false;
    if (code == pendingLink()) return true;
    const qint64 now = clock().epochMicros();
    if (!code->isEmpty() && code == lastTaken_ && lastTakenAt_ && now - *lastTakenAt_ < kRepeatMicros) return true;
    appLog(code->isEmpty() ? QStringLiteral("вход на ТВ: открыта ссылка без кода")
                           : QStringLiteral("вход на ТВ: открыта ссылка с телевизора"));
    setPending(*code);
    return true;
}

void TvLinkHandler::setPending(const QString& code) {
    pending_ = code;
    pendingSince_ = clock().epochMicros();
    hintShown_ = false;
    changes_.publish(0);
}

std::optional<QString> TvLinkHandler::pendingLink() {
    if (pending_ && clock().epochMicros() - pendingSince_ > kPendingMicros) {
        pending_.reset();
        pendingSince_ = 0;
    }
    return pending_;
}

std::optional<QString> TvLinkHandler::takePendingLink() {
    const std::optional<QString> code = pendingLink();
    pending_.reset();
    pendingSince_ = 0;
    if (code) {
        lastTaken_ = code;
        lastTakenAt_ = clock().epochMicros();
    }
    return code;
}

bool TvLinkHandler::takeHint() {
    if (!pendingLink() || hintShown_) return false;
    hintShown_ = true;
    return true;
}

void TvLinkHandler::restorePendingLink(const QString& code) { setPending(code); }

Subscription TvLinkHandler::onChange(std::function<void()> listener) {
    return changes_.subscribe([fn = std::move(listener)](const int&) { fn(); });
}

void TvLinkHandler::reset() {
    source_ = Subscription();
    listening_ = false;
    pending_.reset();
    pendingSince_ = 0;
    lastTaken_.reset();
    lastTakenAt_.reset();
    hintShown_ = false;
}

}  // namespace vornak
