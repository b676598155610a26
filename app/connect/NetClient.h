#pragma once
// The two HTTP clients of the connection's own checks:
// - the local client: no proxy, 10 s to connect, 60 s to the answer, the app's User-Agent; it reads
//   the helper core's metrics and anything else on this machine;
// - the tunnel client: every request through the running core's ping inbound (an HTTP proxy on
//   127.0.0.1 and the run's ping port), 10 s to connect, 10 s to the answer. It answers a proxy's
//   demand for credentials only when that proxy is the ping inbound and the run's ping credentials
//   are complete; any other demand makes the request fail. So the checks measure the tunnel, not
//   the device's own line.
// Neither reads an answer body past its cap (16 MiB local, 1 MiB through the tunnel).
// One process-wide instance; its set-up runs once, as a start step or on first use.
#include "common/Json.h"
#include "connect/AppState.h"
#include "core/config/PingAuth.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QNetworkProxy;

namespace vornak {

inline constexpr int kNetCheckTries = 3;
inline constexpr qint64 kNetCheckRetryWaitMs = 2000;

class NetClient {
public:
    static NetClient& instance();
    NetClient();
    ~NetClient();
    NetClient(const NetClient&) = delete;
    NetClient& operator=(const NetClient&) = delete;

    // The set-up: reads the user-agent mode (kept for the settings; the local client always sends
    // the app's own) and sets the User-Agent. Every later call waits for the same set-up.
    QCoro::Task<> init();
    // Sets the User-Agent again from the package information (after a reset of the preferences).
    void applyUserAgent();
    // "Vornak/<version> (<package>; build:<build number>; windows)", or "Vornak (windows)" when
    // the package information cannot be read.
    QString userAgent() const { return userAgent_; }

    QNetworkAccessManager& localClient();
    QNetworkAccessManager& tunnelClient();

    // A GET with the local client: the answer's JSON object, or none on any error, a status outside
    // 2xx or a body that is not an object.
    QCoro::Task<std::optional<Json>> getJson(QString url);
    // The public address and location through the tunnel; none after three failed tries 2 s apart
    // (a try fails unless the answer is 200 with an object that has "ip_address").
    QCoro::Task<std::optional<IpInfo>> ipInfo(QString pingPort, std::optional<PingAuth> auth);
    // The round trip to `testUrl` through the tunnel, in whole milliseconds; none for an empty
    // address or after three failed tries 2 s apart (redirects are followed; only 2xx counts).
    QCoro::Task<std::optional<qint64>> latency(QString pingPort, QString testUrl, std::optional<PingAuth> auth);

    // The check address of the IP information (a build setting).
    static QString checkUrl();
    // Requests under way (tests that drive a virtual clock hold it while real sockets work).
    int requestsInFlight() const { return *inFlight_; }

private:
    void useTunnel(const QString& pingPort, const std::optional<PingAuth>& auth);

    std::unique_ptr<QNetworkAccessManager> local_;
    std::unique_ptr<QNetworkAccessManager> tunnel_;
    QString userAgent_ = QStringLiteral("Vornak (windows)");
    QString proxyPort_ = QStringLiteral("11024");
    std::optional<PingAuth> pingAuth_;
    bool setUp_ = false;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

// The credentials to give `asking` for a proxy login: the ping credentials, only when `asking` is
// the HTTP proxy on 127.0.0.1 at `pingPort` and they are complete.
std::optional<std::pair<QString, QString>> pingProxyCredentials(const QNetworkProxy& asking, const QString& pingPort,
                                                                const std::optional<PingAuth>& auth);

}  // namespace vornak
