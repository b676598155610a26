#pragma once
// Downloads a foreign subscription's body. Redirects are followed here, hop by hop, so that every
// address the download reaches passes the same checks as the first; the body is capped at 16 MiB
// and the whole download at 90 s. Every outcome is a status: nothing is thrown or logged here.
// The download runs on the app's own HTTP client, which hands over every header field as it came,
// so a header sent twice is read as two values.
#include "servers/SubscriptionHeaders.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

class HttpClient;

struct SubscriptionFetchResult {
    SubscriptionFetchStatus status = SubscriptionFetchStatus::failed;
    QString body;
    QString title;
    std::optional<SubscriptionUsage> usage;
};

// "<display name, letters and digits only>/<version>".
QString subscriptionUserAgent();

class SubscriptionClient {
public:
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    static constexpr int kMaxRedirects = 8;
    static constexpr qint64 kConnectMs = 10'000;
    static constexpr qint64 kReceiveMs = 60'000;
    static constexpr qint64 kWholeMs = 90'000;

    SubscriptionClient();
    ~SubscriptionClient();
    SubscriptionClient(const SubscriptionClient&) = delete;
    SubscriptionClient& operator=(const SubscriptionClient&) = delete;

    QCoro::Task<SubscriptionFetchResult> fetchSubscription(QString address);

private:
    std::shared_ptr<HttpClient> http_;
};

using SubscriptionDownloader = std::function<QCoro::Task<SubscriptionFetchResult>(QString address)>;

}  // namespace vornak
