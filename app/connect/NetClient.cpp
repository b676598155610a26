#include "connect/NetClient.h"

#include "backend/AppBuildConfig.h"
#include "backend/DeviceInfo.h"
#include "common/Async.h"
#include "common/Clock.h"
#include "storage/Preferences.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

namespace vornak {

namespace {

constexpr qint64 kConnectLimitMs = 10'000;
constexpr qint64 kLocalAnswerLimitMs = 60'000;
constexpr qint64 kTunnelAnswerLimitMs = 10'000;
// The core's metrics document is tens of kilobytes; the IP service's answer and the latency page a
// few hundred bytes. Anything far past that is a fault or a hostile server, never read to its end.
constexpr qint64 kLocalBodyCapBytes = 16 * 1024 * 1024;
constexpr qint64 kTunnelBodyCapBytes = 1024 * 1024;

struct Answer {
    int status = 0;
    QByteArray body;
};

struct Exchange {
    AsyncEvent done;
    bool timedOut = false;
    bool tooLarge = false;
    bool sent = false;
    QByteArray body;
};

// One request with app-clock limits: until the request went out, and from then to the whole answer.
// The body is taken as it arrives and cut off past `bodyCap`. None on a transport error, a time-out
// or an oversized body; a final status outside 2xx arrives as an error too.
QCoro::Task<std::optional<Answer>> exchange(QNetworkAccessManager& client, QNetworkRequest request,
                                            qint64 answerLimitMs, qint64 bodyCap, std::shared_ptr<int> inFlight) {
    ++*inFlight;
    const auto done = qScopeGuard([inFlight] { --*inFlight; });
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(0);
    QPointer<QNetworkReply> reply = client.get(request);
    auto state = std::make_shared<Exchange>();
    SingleShotTimer connectLimit;
    SingleShotTimer answerLimit;
    const auto expire = [state] {
        state->timedOut = true;
        state->done.set();
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, [state] { state->done.set(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, bodyCap, reply] {
        if (state->tooLarge) return;
        state->body += reply->readAll();
        if (state->body.size() <= bodyCap) return;
        state->tooLarge = true;
        state->done.set();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply,
                     [state, &connectLimit, &answerLimit, expire, answerLimitMs] {
                         if (state->sent) return;  // a redirect sends again
                         state->sent = true;
                         connectLimit.stop();
                         answerLimit.start(answerLimitMs, expire);
                     });
    connectLimit.start(kConnectLimitMs, expire);
    co_await state->done.wait();
    connectLimit.stop();
    answerLimit.stop();
    if (!reply) co_return std::nullopt;
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    if (state->timedOut || state->tooLarge) {
        reply->abort();
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) co_return std::nullopt;
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = std::move(state->body) + reply->readAll();
    if (answer.body.size() > bodyCap) co_return std::nullopt;
    co_return answer;
}

}  // namespace

std::optional<std::pair<QString, QString>> pingProxyCredentials(const QNetworkProxy& asking, const QString& pingPort,
                                                                const std::optional<PingAuth>& auth) {
    if (!auth || !auth->isComplete()) return std::nullopt;
    if (asking.type() != QNetworkProxy::HttpProxy || asking.hostName() != QLatin1String("127.0.0.1"))
        return std::nullopt;
    bool ok = false;
    const int port = pingPort.toInt(&ok);
    if (!ok || asking.port() != port) return std::nullopt;
    return std::make_pair(*auth->user, *auth->pass);
}

NetClient& NetClient::instance() {
    static NetClient client;
    return client;
}

NetClient::NetClient() = default;
NetClient::~NetClient() = default;

QString NetClient::checkUrl() { return appBuildConfig().ipInfoUrl; }

QCoro::Task<> NetClient::init() {
    if (setUp_) co_return;
    setUp_ = true;
    // Read for the settings page; the local client sends the app's own User-Agent either way.
    (void)Preferences::instance().read(prefkeys::downloadUserAgentMode);
    applyUserAgent();
}

void NetClient::applyUserAgent() {
    const auto package = deviceInfo().packageInfo();
    if (!package) {
        userAgent_ = QStringLiteral("Vornak (windows)");
        return;
    }
    // The package's name is the program's internal name from its version block.
    userAgent_ = QStringLiteral("Vornak/%1 (%2; build:%3; windows)")
                     .arg(package->version, appBuildConfig().brandName, package->buildNumber);
}

QNetworkAccessManager& NetClient::localClient() {
    if (!local_) {
        local_ = std::make_unique<QNetworkAccessManager>();
        local_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    }
    return *local_;
}

QNetworkAccessManager& NetClient::tunnelClient() {
    if (!tunnel_) {
        tunnel_ = std::make_unique<QNetworkAccessManager>();
        tunnel_->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyPort_.toUShort()));
        QObject::connect(tunnel_.get(), &QNetworkAccessManager::proxyAuthenticationRequired,
                         [this](const QNetworkProxy& asking, QAuthenticator* login) {
                             // Leaving the login empty makes the request fail.
                             if (const auto given = pingProxyCredentials(asking, proxyPort_, pingAuth_)) {
                                 login->setUser(given->first);
                                 login->setPassword(given->second);
                             }
                         });
    }
    return *tunnel_;
}

void NetClient::useTunnel(const QString& pingPort, const std::optional<PingAuth>& auth) {
    const std::optional<PingAuth> complete = auth && auth->isComplete() ? auth : std::nullopt;
    QNetworkAccessManager& client = tunnelClient();
    if (pingPort == proxyPort_ && complete == pingAuth_) return;
    proxyPort_ = pingPort;
    pingAuth_ = complete;
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), pingPort.toUShort()));
    // Credentials of an earlier run must not be offered to this one.
    client.clearAccessCache();
}

QCoro::Task<std::optional<Json>> NetClient::getJson(QString url) {
    auto settingUp = init();
    co_await settingUp;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("User-Agent", userAgent_.toUtf8());
    auto asking = exchange(localClient(), request, kLocalAnswerLimitMs, kLocalBodyCapBytes, inFlight_);
    const auto answer = co_await asking;
    if (!answer || answer->status < 200 || answer->status > 299) co_return std::nullopt;
    auto parsed = parseJson(answer->body);
    if (!parsed || !parsed->is_object()) co_return std::nullopt;
    co_return std::move(*parsed);
}

QCoro::Task<std::optional<IpInfo>> NetClient::ipInfo(QString pingPort, std::optional<PingAuth> auth) {
    auto settingUp = init();
    co_await settingUp;
    useTunnel(pingPort, auth);
    for (int attempt = 1; attempt <= kNetCheckTries; ++attempt) {
        auto asking = exchange(tunnelClient(), QNetworkRequest{QUrl(checkUrl())}, kTunnelAnswerLimitMs, kTunnelBodyCapBytes, inFlight_);
        const auto answer = co_await asking;
        if (answer && answer->status == 200) {
            const auto parsed = parseJson(answer->body);
            if (parsed && parsed->is_object()) {
                IpInfo info = IpInfo::fromJson(*parsed);
                if (info.ipAddress) co_return info;
            }
        }
        if (attempt < kNetCheckTries) co_await sleepFor(kNetCheckRetryWaitMs);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> NetClient::latency(QString pingPort, QString testUrl, std::optional<PingAuth> auth) {
    const QString address = testUrl.trimmed();
    if (address.isEmpty()) co_return std::nullopt;
    auto settingUp = init();
    co_await settingUp;
    useTunnel(pingPort, auth);
    for (int attempt = 1; attempt <= kNetCheckTries; ++attempt) {
        const qint64 startedMs = clock().monotonicMs();
        auto asking = exchange(tunnelClient(), QNetworkRequest{QUrl(address)}, kTunnelAnswerLimitMs, kTunnelBodyCapBytes, inFlight_);
        const auto answer = co_await asking;
        if (answer && answer->status >= 200 && answer->status <= 299) co_return clock().monotonicMs() - startedMs;
        if (attempt < kNetCheckTries) co_await sleepFor(kNetCheckRetryWaitMs);
    }
    co_return std::nullopt;
}

}  // namespace vornak
