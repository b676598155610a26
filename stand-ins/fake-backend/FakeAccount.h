#pragma once
// The account side of the fake backend: one account with a rotating bearer token pair, its
// session answer with a revision, and its residence country. Installs "/auth/refresh", "/session",
// "/me/residence", the sign-in and registration calls ("/auth/login", "/auth/register",
// "/auth/register/request-code") and the public app configuration ("/app-config") on a
// FakeBackend; tests change the public members to script the backend's answers.
#include "fake-backend/FakeBackend.h"

#include <QStringList>
#include <deque>
#include <optional>

namespace vornak::fake {

class FakeAccount {
public:
    enum class RefreshVerdict {
        rotate,          // a new pair when the refresh token is the current one, else 401
        refuse401,       // 401 {"error":"invalid_refresh"}
        refuse403,       // 403 {"error":"forbidden"}
        updateRequired,  // 403 {"error":"update_required"}
        serverError,     // 503
    };

    explicit FakeAccount(FakeBackend& backend);

    // Tokens: the pair the backend accepts now; a rotation makes "access-<n>"/"refresh-<n>".
    QString accessToken = QStringLiteral("access-1");
    QString refreshToken = QStringLiteral("refresh-1");
    RefreshVerdict refreshVerdict = RefreshVerdict::rotate;
    // While set, refresh answers wait until releaseRefreshes().
    bool holdRefreshes = false;
    void releaseRefreshes();
    int rotations() const { return rotation_ - 1; }

    // Session: `session` is sent with "session"."revision" set to `revision`; a request whose
    // "X-Session-Revision" equals `revision` gets 304. A device limit answers 409.
    Json session = Json::object();
    qint64 revision = 1;
    std::optional<std::pair<int, int>> deviceLimit;  // limit, used

    // Residence: the answer to POST "/me/residence" (status and body); the countries received.
    int residenceStatus = 200;
    Json residenceAnswer = Json{{"ok", true}};
    QStringList residenceCountries;

    // Sign-in: the account's credentials; a match answers the current token pair, anything else
    // 401 {"error":"invalid_credentials"}. Queued answers are taken first, one per request.
    QString email = QStringLiteral("user@vornak.test");
    QString password = QStringLiteral("correct horse");
    std::deque<FakeResponse> loginAnswers;
    // Registration: a request with `registerCode` (and an address not taken) creates the account
    // with its password and answers the token pair with "trial": true; other codes answer 400
    // {"error":"bad_code"}, a taken address 409 {"error":"email_taken"}.
    QString registerCode = QStringLiteral("123456");
    QStringList takenEmails;
    std::deque<FakeResponse> registerAnswers;
    // Code requests answer {"ok": true} and note the address.
    QStringList codeRequests;
    std::deque<FakeResponse> requestCodeAnswers;

    // The app configuration document (public, no token); a status other than 200 answers
    // {"error":"unavailable"} with it.
    Json appConfig = Json::object();
    int appConfigStatus = 200;

    // A session body with one server and its outbound per tag.
    static Json sessionWithServers(const QStringList& tags);

    // The request carries the access token the backend accepts now (for routes that tests add).
    bool authorised(const FakeRequest& request) const;

private:
    Json tokenPair() const;

    int rotation_ = 2;
    QList<std::function<void()>> heldRefreshes_;
};

}  // namespace vornak::fake
