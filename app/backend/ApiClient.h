#pragma once
// The one backend client of the process. Every call under "/api/v1" goes through it: current
// endpoint, common headers, bearer token, pinning (in the endpoint's HTTP client), one token
// refresh and one repeat on 401, and every outcome turned into a value. Nothing here throws to
// the caller.
#include "backend/ApiEndpoint.h"
#include "backend/HttpClient.h"
#include "backend/TokenSource.h"
#include "common/Json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornak {

class ApiEndpointManager;
class KeyValueStore;

struct ApiResult {
    int status = 0;             // 0: no HTTP answer
    std::optional<Json> data;   // JSON when the answer is JSON, else its text; none when empty
    bool operator==(const ApiResult& o) const { return status == o.status && data == o.data; }
};

// What the last /session fetch left behind for the screens and the failure log line.
struct SessionFetchDiagnostics {
    int status = 0;
    QString errorText;
    QString messageText;
    std::optional<ApiEndpoint> endpoint;
    qint64 durationMs = 0;
    int deviceLimit = 0;
    int devicesUsed = 0;
};

class ApiClient {
public:
    static ApiClient& instance();
    ApiClient(ApiEndpointManager& manager, KeyValueStore& store);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Seams: the bearer tokens (the token service installs itself) and the interface language.
    void setTokenSource(TokenSource* source);
    TokenSource& tokens() const;
    void setLanguageCodeSource(std::function<QString()> source) { languageCode_ = std::move(source); }

    // The request family.
    QCoro::Task<ApiResult> post(QString path, Json body, bool retryOnUnauthorized = true);
    QCoro::Task<ApiResult> tvLookup(QString path, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> postWithRetry(QString path, Json body, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> get(QString path, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> del(QString path, bool retryOnUnauthorized = true);  // HTTP DELETE
    QCoro::Task<std::optional<Json>> getPublic(QString path);

    // The client of the current endpoint (rebuilt when the endpoint's URL changed).
    QCoro::Task<std::pair<std::shared_ptr<HttpClient>, ApiEndpoint>> currentEndpointClient();
    QCoro::Task<std::shared_ptr<HttpClient>> currentHttp();
    // The plain DELETE of a path: the answer (200 to 499) or the client's failure.
    static QCoro::Task<HttpOutcome> sendDeleteRequest(std::shared_ptr<HttpClient> client, QString path, HeaderList headers);

    // Device identity and common headers.
    QString hwid();
    std::optional<QString> stableHwid();
    HeaderList authHeaders(const QString& accessToken);
    HeaderList deviceHeaders(const QString& accessToken) { return authHeaders(accessToken); }
    HeaderList publicHeaders();
    HeaderList appHeaders();
    QString deviceModelHeader();
    QString osVersionHeader();

    bool isSignedIn() const;
    QCoro::Task<bool> refreshOnce();

    // One-shot flags: set by their writers, cleared when read.
    void setNotModified(bool v) { notModified_ = v; }
    bool takeNotModified() { return std::exchange(notModified_, false); }
    void setSignedOutByServer(bool v) { signedOutByServer_ = v; }
    bool takeSignedOutByServer() { return std::exchange(signedOutByServer_, false); }

    SessionFetchDiagnostics& lastSessionFetch() { return lastSession_; }
    // The URL the current HTTP client was built for.
    QString clientUrl() const { return clientUrl_; }

    // Decodes an answer body: JSON when it is JSON, else its text; none when empty.
    static std::optional<Json> decodeBody(const HttpAnswer& answer);

private:
    struct Raw {
        bool noToken = false;
        bool refreshRefused = false;
        bool answered = false;  // an answer, not a failure (a 5xx through the envelope is an answer)
        int status = 0;
        std::optional<Json> data;
    };
    QCoro::Task<Raw> authorised(QByteArray method, QString path, std::optional<Json> body, bool retryOnUnauthorized);
    QCoro::Task<Raw> sendOnce(QByteArray method, QString path, std::optional<Json> body);
    static std::optional<Json> bodyOf(const Raw& raw);

    ApiEndpointManager& manager_;
    KeyValueStore& store_;
    std::shared_ptr<HttpClient> client_;
    QString clientUrl_;
    TokenSource* tokens_ = nullptr;
    std::function<QString()> languageCode_;
    bool notModified_ = false;
    bool signedOutByServer_ = false;
    std::optional<QString> deviceModel_;
    std::optional<QString> platform_;
    std::optional<std::pair<QString, QString>> package_;  // version, build number
    SessionFetchDiagnostics lastSession_;
};

}  // namespace vornak
