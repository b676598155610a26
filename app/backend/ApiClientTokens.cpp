// The bearer token state of ApiClient: restore, store, refresh one at a time, take over a pair
// another run of the app refreshed, and end the session.
#include "backend/ApiClient.h"

#include "backend/AppBuildConfig.h"
#include "backend/ErrorAnswers.h"
#include "storage/SecureStore.h"

namespace vornak {
namespace {

const QString kAccessKey = QString::fromLatin1(prefkeys::vnAccessToken.name);
const QString kRefreshKey = QString::fromLatin1(prefkeys::vnRefreshToken.name);

QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

bool nonEmpty(const std::optional<QString>& v) { return v && !v->isEmpty(); }

}  // namespace

void ApiClient::log(const QString& line) const {
    if (log_) log_(line);
}

QString ApiClient::brandPrefix() {
    const AppBuildConfig& config = appBuildConfig();
    return (config.displayName.isEmpty() ? config.brandName : config.displayName).toUpper();
}

QCoro::Task<std::optional<QString>> ApiClient::readStoredToken(const QString& key) {
    if (!secure_) co_return std::nullopt;
    auto reading = secure_->readSecureMigrating(key);
    co_return co_await reading;
}

QCoro::Task<bool> ApiClient::loadStoredSession() {
    auto readingAccess = readStoredToken(kAccessKey);
    const std::optional<QString> access = co_await readingAccess;
    auto readingRefresh = readStoredToken(kRefreshKey);
    const std::optional<QString> refresh = co_await readingRefresh;
    const auto email = prefs_.read(prefkeys::vnAccountEmail);
    accessToken_ = access;
    refreshToken_ = refresh;
    accountEmail_ = email ? *email : std::nullopt;
    const bool signedIn = nonEmpty(access) && nonEmpty(refresh);
    tokensPersisted_ = signedIn;
    log(QStringLiteral("loadStoredSession: access=") + flag(nonEmpty(access)) + QStringLiteral(" refresh=") +
        flag(nonEmpty(refresh)) + QStringLiteral(" → ") +
        (signedIn ? QStringLiteral("сессия восстановлена") : QStringLiteral("нужен вход")));
    co_return signedIn;
}

QCoro::Task<> ApiClient::undoTokenWrites(QStringList keys) {
    // The sign-out's wipe may have run before these writes landed. A sign-in since then holds a
    // pair of its own, and its own save decides what is stored.
    if (!refreshToken().isEmpty()) co_return;
    for (const QString& key : keys) {
        auto deleting = secure_->deleteKey(key);
        co_await deleting;
    }
}

QCoro::Task<bool> ApiClient::saveTokens(AuthTokens tokens, QString email) {
    // A new pair starts a session of its own: a sign-out mark left by the previous one (no load ran
    // since) must not end it at the next failed load.
    signedOutByServer_ = false;
    const quint64 generation = sessionGeneration();
    accessToken_ = tokens.accessToken;
    refreshToken_ = tokens.refreshToken;
    accountEmail_ = email;
    bool accessStored = false;
    bool refreshStored = false;
    if (secure_) {
        // The refresh token first: the backend has already retired the old one, so a save cut short
        // (a failed write, the app ending) must leave the new refresh token behind, which still buys
        // a pair, rather than a new access token beside a dead refresh token.
        auto writingRefresh = secure_->write(kRefreshKey, tokens.refreshToken);
        refreshStored = co_await writingRefresh;
        if (!generation_.isCurrent(generation)) {
            auto undoing = undoTokenWrites({kRefreshKey});
            co_await undoing;
            co_return false;
        }
        // Nothing more is written once a write failed: the stored pair stays the one it was, not
        // a new access token beside the refresh token the backend has just retired.
        if (!refreshStored) {
            tokensPersisted_ = false;
            co_return false;
        }
        auto writingAccess = secure_->write(kAccessKey, tokens.accessToken);
        accessStored = co_await writingAccess;
        if (!generation_.isCurrent(generation)) {
            auto undoing = undoTokenWrites({kRefreshKey, kAccessKey});
            co_await undoing;
            co_return false;
        }
        if (!accessStored) {
            tokensPersisted_ = false;
            co_return false;
        }
    }
    (void)prefs_.write(prefkeys::vnAccountEmail, email);
    tokensPersisted_ = accessStored && refreshStored;
    co_return tokensPersisted_;
}

QCoro::Task<std::optional<bool>> ApiClient::adoptBackgroundTokens(QString refreshToken) {
    if (!tokensPersisted_) co_return std::nullopt;
    const quint64 generation = sessionGeneration();
    auto readingRefresh = readStoredToken(kRefreshKey);
    const std::optional<QString> storedRefresh = co_await readingRefresh;
    if (!generation_.isCurrent(generation)) co_return false;
    if (!nonEmpty(storedRefresh)) {
        const auto email = prefs_.read(prefkeys::vnAccountEmail);
        // Only a missing e-mail says the account was erased; an unreadable file says nothing.
        if (!email || email->has_value()) co_return std::nullopt;
        log(brandPrefix() + QStringLiteral(" refresh: аккаунт стёрт в фоне — сессия сброшена, уйдём на форму входа"));
        auto resetting = resetSession();
        co_await resetting;
        signedOutByServer_ = true;
        co_return false;
    }
    if (*storedRefresh == refreshToken) co_return std::nullopt;
    auto readingAccess = readStoredToken(kAccessKey);
    const std::optional<QString> storedAccess = co_await readingAccess;
    if (!generation_.isCurrent(generation)) co_return false;
    if (!nonEmpty(storedAccess)) co_return std::nullopt;
    accessToken_ = storedAccess;
    refreshToken_ = storedRefresh;
    log(brandPrefix() + QStringLiteral(" refresh: токены уже обновлены в фоне — берём их"));
    co_return true;
}

QCoro::Task<ApiClient::RefreshAnswer> ApiClient::sendRefreshRequest(QString refreshToken) {
    RefreshAnswer answer;
    auto choosing = currentEndpointClient();
    auto [client, endpoint] = co_await choosing;
    HttpRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/auth/refresh");
    request.headers = publicHeaders();
    request.body = dumpJsonBytes(Json{{"refresh_token", refreshToken.toStdString()}}, -1);
    request.maxBodyBytes = kSmallJsonMaxBodyBytes;
    auto sending = client->send(std::move(request));
    const HttpOutcome out = co_await sending;
    if (out) {
        answer.status = out->status;
        answer.body = decodeBody(*out);
    } else if (out.error().answer) {
        answer.status = out.error().answer->status;
        answer.body = decodeBody(*out.error().answer);
    }
    co_return answer;
}

QCoro::Task<bool> ApiClient::refreshTokens() {
    try {
        if (refreshToken().isEmpty()) co_return false;
        auto adopting = adoptBackgroundTokens(refreshToken());
        const std::optional<bool> adopted = co_await adopting;
        if (adopted) co_return *adopted;
        const QString token = refreshToken();
        if (token.isEmpty()) co_return false;
        const quint64 generation = sessionGeneration();
        auto sending = sendRefreshRequest(token);
        const RefreshAnswer answer = co_await sending;
        // Whatever came back belongs to an account that was reset meanwhile: neither its pair nor
        // its refusal may touch the session that holds now.
        if (!generation_.isCurrent(generation)) co_return false;
        if (answer.status >= 200 && answer.status <= 299 && answer.body) {
            const AuthTokens pair = AuthTokens::fromJson(*answer.body);
            if (!pair.isValid()) co_return false;
            auto saving = saveTokens(pair, accountEmail_.value_or(QString()));
            (void)co_await saving;
            co_return true;
        }
        if ((answer.status == 401 || answer.status == 403) && !isUpdateRequired(answer.status, answer.body)) {
            log(brandPrefix() + QStringLiteral(" refresh отклонён (") + QString::number(answer.status) +
                QStringLiteral(") — сессия сброшена, уйдём на форму входа"));
            auto resetting = resetSession();
            co_await resetting;
            signedOutByServer_ = true;
        }
    } catch (...) {
    }
    co_return false;
}

Preferences::SecureDelete ApiClient::secureDeleter() {
    return [this](const QString& key) -> QCoro::Task<> {
        if (secure_) return secure_->deleteKey(key);
        return []() -> QCoro::Task<> { co_return; }();
    };
}

QCoro::Task<> ApiClient::resetSession() {
    generation_.advance();
    accessToken_.reset();
    refreshToken_.reset();
    accountEmail_.reset();
    tokensPersisted_ = false;
    auto wiping = prefs_.wipeAccountKeys(secureDeleter());
    (void)co_await wiping;
}

}  // namespace vornak
