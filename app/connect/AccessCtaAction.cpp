#include "connect/AccessCtaAction.h"

#include <QUrl>

namespace vornak {
bool isOwnSchemeLink(const QString& link) {
    const QUrl url(link.trimmed());
    return url.isValid() && url.scheme().toLower() == QLatin1String("vornak");
}

bool isOpenableWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}

QCoro::Task<> performAccessCta(AccessCta cta, AccessCtaHost& host) {
    if (cta.action == QLatin1String("devices")) {
        auto opening = host.openPageThenSync(QStringLiteral("/devices"));
        co_await opening;
        co_return;
    }
    if (cta.action == QLatin1String("renew")) {
        auto opening = host.openPageThenSync(QStringLiteral("/subscription"));
        co_await opening;
        co_return;
    }
    if (cta.action != QLatin1String("url")) co_return;

    if (isOwnSchemeLink(cta.url)) {
        const QString screen = QUrl(cta.url.trimmed()).host().toLower();
        if (screen == QLatin1String("subscription")) {
            auto opening = host.openPageThenSync(QStringLiteral("/subscription"));
            co_await opening;
            co_return;
        }
        (void)host.openScreenByName(screen);
        co_return;
    }
    const QString address = cta.url.trimmed().isEmpty() ? host.supportAddress().value_or(QString()) : cta.url.trimmed();
    if (!isOpenableWebAddress(address)) co_return;
    try {
        (void)host.openExternal(address);
    } catch (...) {
    }
}

}  // namespace vornak
