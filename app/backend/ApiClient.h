#pragma once
// The one backend client of the process. Every call under "/api/v1" goes through it: current
// endpoint, common headers, bearer token, pinning (in the endpoint's HTTP client), one token
// refresh and one repeat on 401, and every outcome turned into a value. Nothing here throws to
// the caller.
#include "backend/ApiEndpoint.h"
#include "backend/AuthTokens.h"
#include "backend/HttpClient.h"
#include "backend/Residence.h"
#include "backend/SessionData.h"
#include "backend/SignIn.h"
#include "backend/TokenSource.h"
#include "common/Async.h"
#include "common/Json.h"
#include "storage/Preferences.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vornak {

class ApiEndpointManager;
class AppConfigBlocks;
class EndpointBootstrap;
class KeyValueStore;
class SecureStore;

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
    // Without a secure store the tokens live in memory only (nothing is restored or stored).
    ApiClient(ApiEndpointManager& manager, KeyValueStore& store, SecureStore* secure = nullptr);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    // Seams: the bearer tokens (by default the client's own token state below; nullptr restores
    // it), the interface language (by default the language code of the current interface locale,
    // read at every request) and the log.
    void setTokenSource(TokenSource* source);
    TokenSource& tokens() const;
    void setLanguageCodeSource(std::function<QString()> source) { languageCode_ = std::move(source); }
    void setLogSink(std::function<void(const QString&)> sink) { log_ = std::move(sink); }
    // One line to the client's log sink (the account services write their lines beside the client's).
    void writeLog(const QString& line) const { log(line); }
    ApiEndpointManager& endpointManager() { return manager_; }

    // The request family.
    QCoro::Task<ApiResult> post(QString path, Json body, bool retryOnUnauthorized = true);
    QCoro::Task<ApiResult> tvLookup(QString path, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> postWithRetry(QString path, Json body, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> get(QString path, bool retryOnUnauthorized = true);
    QCoro::Task<std::optional<Json>> del(QString path, bool retryOnUnauthorized = true);  // HTTP DELETE
    // DELETE with the answer's status kept, shaped like post's result (a refusal is told from a
    // success by its status, not only by its body).
    QCoro::Task<ApiResult> delWithStatus(QString path, bool retryOnUnauthorized = true);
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
    // The only entry to a token refresh: callers that arrive while one runs share its result.
    QCoro::Task<bool> refreshOnce();

    // --- The account's bearer tokens ---
    // Restores the pair and the e-mail at start; true when both tokens are there. Sends nothing.
    QCoro::Task<bool> loadStoredSession();
    // Keeps the pair and the e-mail and stores them; true when both tokens were stored with
    // confirmation (the pair stays in memory either way).
    QCoro::Task<bool> saveTokens(AuthTokens tokens, QString email);
    // One refresh attempt (use refreshOnce).
    QCoro::Task<bool> refreshTokens();
    // A pair another run of the app refreshed meanwhile: true when taken over, false when the
    // session ended, none when the refresh request is to be sent.
    QCoro::Task<std::optional<bool>> adoptBackgroundTokens(QString refreshToken);
    // Ends the account's session on this device: tokens in memory, stored account keys, and a new
    // session generation. Leaves the tunnel and the local data alone.
    QCoro::Task<> resetSession();
    // Raised by every session reset; account steps note it at their start and drop their result
    // when it has changed.
    quint64 sessionGeneration() const { return generation_.current(); }
    QString accessToken() const { return accessToken_.value_or(QString()); }
    QString refreshToken() const { return refreshToken_.value_or(QString()); }
    std::optional<QString> accountEmail() const { return accountEmail_; }
    // The display name in upper case, which begins some of the account log lines.
    static QString brandPrefix();
    bool tokensPersisted() const { return tokensPersisted_; }

    // --- Account deletion ---
    // DELETE "/me" (or POST "/me/delete" where the backend has no DELETE for it); true when the
    // backend confirmed, and the local session is then already reset. Never fails.
    QCoro::Task<bool> deleteAccount(bool retryOnUnauthorized = true);

    // --- Session and residence ---
    // GET "/session", conditional unless `full`. None when no answer came; lastSessionFetch() and
    // takeNotModified() tell why.
    QCoro::Task<std::optional<SessionData>> fetchSession(bool full, bool retryOnUnauthorized = true);
    // POST "/me/residence"; keeps the residence preferences in step with the answer.
    QCoro::Task<ResidenceSaveResult> sendResidence(QString country);

    // One-shot flags: set by their writers, cleared when read.
    void setNotModified(bool v) { notModified_ = v; }
    bool takeNotModified() { return std::exchange(notModified_, false); }
    void setSignedOutByServer(bool v) { signedOutByServer_ = v; }
    bool takeSignedOutByServer() { return std::exchange(signedOutByServer_, false); }
    bool signedOutByServer() const { return signedOutByServer_; }

    SessionFetchDiagnostics& lastSessionFetch() { return lastSession_; }
    // The URL the current HTTP client was built for.
    QString clientUrl() const { return clientUrl_; }

    // Decodes an answer body: JSON when it is JSON, else its text; none when empty.
    static std::optional<Json> decodeBody(const HttpAnswer& answer);

    // --- App configuration ---
    // The shared refresh: callers that arrive while one runs share it. When the document cannot
    // be read, the endpoint bootstrap runs and the document is asked for once more.
    QCoro::Task<bool> loadAppConfigOnce(bool force = false);
    // One GET of "/app-config" and the application of its blocks (not shared).
    QCoro::Task<bool> fetchAppConfig(bool force = false);
    // On this platform the configuration may always be fetched, signed in or not.
    bool canCallApi(bool /*force*/ = false) const { return true; }
    EndpointBootstrap& bootstrap();
    // Where the blocks land; by default the process-wide values, season and plan catalogue.
    void setAppConfigBlocks(AppConfigBlocks* blocks) { blocks_ = blocks; }

    // --- Sign-in and registration (public requests; a connection failure refreshes the app
    // configuration, which may find another endpoint, and tries once more) ---
    QCoro::Task<LoginResult> login(QString email, QString password);
    QCoro::Task<RequestCodeOutcome> requestRegisterCode(QString email);
    QCoro::Task<RegisterOutcome> registerAccount(QString email, QString password, QString code);
    // Set from a sign-in refused with 429, cleared at every sign-in attempt.
    std::optional<qint64> lastLoginRetryAfter() const { return lastLoginRetryAfter_; }
    // The last registration attempt failed without any answer (timeout, connection, certificate).
    bool registerConnectFailed() const { return registerConnectFailed_; }

private:
    class OwnTokens;
    struct RefreshAnswer {
        int status = 0;
        std::optional<Json> body;
    };
    QCoro::Task<RefreshAnswer> sendRefreshRequest(QString refreshToken);
    QCoro::Task<std::optional<QString>> readStoredToken(const QString& key);
    // Removes the stored tokens of a save that a sign-out overtook.
    QCoro::Task<> undoTokenWrites(QStringList keys);
    void log(const QString& line) const;
    Preferences::SecureDelete secureDeleter();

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
    std::function<void(const QString&)> log_;

    // Token state.
    SecureStore* secure_ = nullptr;
    Preferences prefs_;
    std::unique_ptr<OwnTokens> ownTokens_;
    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    std::optional<QString> accountEmail_;
    bool tokensPersisted_ = false;
    Generation generation_;
    SingleFlight<bool> refreshFlight_;

    // App configuration, sign-in and registration.
    struct PublicCall;
    QCoro::Task<PublicCall> publicPost(QString path, Json body);
    QCoro::Task<bool> fetchAppConfigWithBootstrap(bool force);
    QCoro::Task<LoginResult> loginWithRecovery(QString email, QString password);
    QCoro::Task<LoginResult> loginAttempt(QString email, QString password);
    QCoro::Task<RegisterOutcome> registerWithRecovery(QString email, QString password, QString code);
    QCoro::Task<RegisterOutcome> registerAttempt(QString email, QString password, QString code);
    QCoro::Task<RequestCodeOutcome> requestCodeWithRecovery(QString email);
    QCoro::Task<std::pair<RequestCodeOutcome, bool>> requestCodeAttempt(QString email);
    AppConfigBlocks& blocks();
    SingleFlight<bool> appConfigFlight_;
    std::shared_ptr<EndpointBootstrap> bootstrap_;  // shared: no complete type needed where ApiClient ends
    std::shared_ptr<AppConfigBlocks> ownBlocks_;
    AppConfigBlocks* blocks_ = nullptr;
    std::optional<qint64> lastLoginRetryAfter_;
    bool registerConnectFailed_ = false;
};

}  // namespace vornak
