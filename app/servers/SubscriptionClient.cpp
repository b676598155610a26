#include "servers/SubscriptionClient.h"

#include "backend/AppBuildConfig.h"
#include "backend/HttpClient.h"
#include "common/Clock.h"

#include <algorithm>

namespace vornak {
namespace {

SubscriptionFetchResult withStatus(SubscriptionFetchStatus status) {
    return SubscriptionFetchResult{status, {}, {}, {}};
}

}  // namespace

QString subscriptionUserAgent() {
    const AppBuildConfig& config = appBuildConfig();
    const QString display = config.displayName.isEmpty() ? config.brandName : config.displayName;
    QString name;
    for (QChar c : display)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            name += c;
    const QString version = QStringLiteral(VORNAK_VERSION).section(QLatin1Char('+'), 0, 0).trimmed();
    return version.isEmpty() ? name : name + QLatin1Char('/') + version;
}

SubscriptionClient::SubscriptionClient() {
    HttpClientOptions o;
    o.connectTimeoutMs = kConnectMs;
    o.receiveTimeoutMs = kReceiveMs;
    o.maxBodyBytes = kMaxBodyBytes;
    o.deadlineMs = kWholeMs;
    o.contentType.clear();
    o.minAcceptedStatus = 200;
    o.maxAcceptedStatus = 399;
    o.followRedirects = false;
    http_ = std::make_shared<HttpClient>(std::move(o));
}

SubscriptionClient::~SubscriptionClient() { http_->close(); }

QCoro::Task<SubscriptionFetchResult> SubscriptionClient::fetchSubscription(QString address) {
    try {
        std::optional<QUrl> current = parseSubscriptionUrl(cleanSubscriptionUrl(address));
        if (!current || !isValidSubscriptionUrl(*current)) co_return withStatus(SubscriptionFetchStatus::failed);

        auto http = http_;
        // The 90 s count from before the first request and cover every hop.
        const qint64 endsAt = clock().monotonicMs() + kWholeMs;
        for (int request = 0; request <= kMaxRedirects; ++request) {
            HttpRequest r;
            r.path = current->toString(QUrl::FullyEncoded);
            r.headers = {{QStringLiteral("User-Agent"), subscriptionUserAgent()}, {QStringLiteral("Accept"), QStringLiteral("*/*")}};
            r.deadlineMs = std::max<qint64>(1, endsAt - clock().monotonicMs());
            auto sending = http->send(std::move(r));
            const HttpOutcome out = co_await sending;
            if (!out) {
                const HttpFailure& failure = out.error();
                if (failure.limit == HttpLimit::bodyCap) co_return withStatus(SubscriptionFetchStatus::tooLarge);
                if (failure.limit == HttpLimit::deadline) co_return withStatus(SubscriptionFetchStatus::failed);
                if (failure.answer)
                    if (const auto verdict = hwidHeaderVerdict(failure.answer->headers)) co_return withStatus(*verdict);
                co_return withStatus(SubscriptionFetchStatus::failed);
            }
            if (const auto verdict = hwidHeaderVerdict(out->headers)) co_return withStatus(*verdict);

            if (out->status < 300) {
                SubscriptionFetchResult result;
                result.status = SubscriptionFetchStatus::ok;
                result.body = QString::fromUtf8(out->body);
                result.title = subscriptionTitle(out->headers);
                const QStringList usage = headerValues(out->headers, QStringLiteral("subscription-userinfo"));
                try {
                    result.usage = SubscriptionUsage::fromHeader(
                        usage.isEmpty() ? std::nullopt : std::optional<QString>(usage.first()), clock().nowLocal());
                } catch (...) {
                    result.usage.reset();
                }
                co_return result;
            }

            const QStringList locations = headerValues(out->headers, QStringLiteral("location"));
            if (locations.size() != 1 || locations.first().trimmed().isEmpty())
                co_return withStatus(SubscriptionFetchStatus::failed);
            const QUrl next = current->resolved(QUrl(locations.first().trimmed()));
            if (!isValidSubscriptionUrl(next)) co_return withStatus(SubscriptionFetchStatus::insecureRedirect);
            current = next;
        }
        co_return withStatus(SubscriptionFetchStatus::failed);
    } catch (...) {
        co_return withStatus(SubscriptionFetchStatus::failed);
    }
}

}  // namespace vornak
