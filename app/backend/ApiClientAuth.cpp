// Sign-in, registration and the registration code request of ApiClient. Each runs as a
// user-facing request; a failure for lack of connection refreshes the app configuration (which
// may find a new endpoint through the bootstrap) and tries once more.
#include "backend/ApiClient.h"

#include "backend/ApiEndpointManager.h"
#include "backend/BusyIndicator.h"
#include "backend/ErrorAnswers.h"

namespace vornak {
namespace {

bool connectionLevel(TransportErrorKind kind) {
    return kind == TransportErrorKind::connectionTimeout || kind == TransportErrorKind::connectionError ||
           kind == TransportErrorKind::badCertificate;
}

}  // namespace

// What one public POST brought: an answer (status 200 to 499, or any status the envelope handed
// back), a failure with or without an answer, or an exception.
struct ApiClient::PublicCall {
    bool answered = false;
    int status = 0;
    std::optional<Json> body;
    std::optional<TransportErrorKind> failure;
};

QCoro::Task<ApiClient::PublicCall> ApiClient::publicPost(QString path, Json body) {
    PublicCall call;
    try {
        auto gettingClient = currentHttp();
        const std::shared_ptr<HttpClient> client = co_await gettingClient;
        HttpRequest request;
        request.method = "POST";
        request.path = path;
        request.headers = publicHeaders();
        request.body = dumpJsonBytes(body, -1);
        request.maxBodyBytes = kSmallJsonMaxBodyBytes;
        auto sending = client->send(std::move(request));
        const HttpOutcome out = co_await sending;
        if (out) {
            call.answered = true;
            call.status = out->status;
            call.body = decodeBody(*out);
        } else {
            call.failure = out.error().kind;
            if (out.error().answer) {
                call.status = out.error().answer->status;
                call.body = decodeBody(*out.error().answer);
            }
        }
    } catch (...) {
        call = PublicCall{};
    }
    co_return call;
}

// ---- sign-in ----

QCoro::Task<LoginResult> ApiClient::login(QString email, QString password) {
    std::function<QCoro::Task<LoginResult>()> action = [this, email, password]() {
        return loginWithRecovery(email, password);
    };
    auto running = runWithBusyIndicator<LoginResult>(manager_, std::move(action));
    co_return co_await running;
}

QCoro::Task<LoginResult> ApiClient::loginWithRecovery(QString email, QString password) {
    auto first = loginAttempt(email, password);
    const LoginResult result = co_await first;
    if (result != LoginResult::network) co_return result;
    auto refreshing = loadAppConfigOnce();
    if (!co_await refreshing) co_return LoginResult::network;
    auto second = loginAttempt(email, password);
    co_return co_await second;
}

QCoro::Task<LoginResult> ApiClient::loginAttempt(QString email, QString password) {
    lastLoginRetryAfter_.reset();
    const QString trimmed = email.trimmed();
    auto posting =
        publicPost(QStringLiteral("/auth/login"), Json{{"email", toStd(trimmed)}, {"password", toStd(password)}});
    const PublicCall call = co_await posting;
    if (!call.answered) co_return LoginResult::network;
    const int s = call.status;
    if (isUpdateRequired(s, call.body)) co_return LoginResult::updateRequired;
    if (s == 400 || s == 401 || s == 403) co_return LoginResult::badCredentials;
    if (s == 429) {
        lastLoginRetryAfter_ = parseRetryAfter(call.body);
        co_return LoginResult::rateLimited;
    }
    if (s >= 500) co_return LoginResult::serverError;
    // A 2xx page that is not the backend's object (a captive portal, a middlebox) is no answer,
    // not a refusal of the password.
    if (s < 200 || s > 299 || !call.body || !call.body->is_object()) co_return LoginResult::network;
    const AuthTokens tokens = AuthTokens::fromJson(*call.body);
    if (!tokens.isValid()) co_return LoginResult::badCredentials;
    auto saving = saveTokens(tokens, trimmed);
    co_return co_await saving ? LoginResult::success : LoginResult::storageFailed;
}

// ---- registration ----

QCoro::Task<RegisterOutcome> ApiClient::registerAccount(QString email, QString password, QString code) {
    std::function<QCoro::Task<RegisterOutcome>()> action = [this, email, password, code]() {
        return registerWithRecovery(email, password, code);
    };
    auto running = runWithBusyIndicator<RegisterOutcome>(manager_, std::move(action));
    co_return co_await running;
}

QCoro::Task<RegisterOutcome> ApiClient::registerWithRecovery(QString email, QString password, QString code) {
    auto first = registerAttempt(email, password, code);
    const RegisterOutcome outcome = co_await first;
    if (outcome.status != RegisterStatus::network || !registerConnectFailed_) co_return outcome;
    auto refreshing = loadAppConfigOnce();
    if (!co_await refreshing) co_return outcome;
    auto second = registerAttempt(email, password, code);
    const RegisterOutcome again = co_await second;
    if (again.status == RegisterStatus::emailTaken) {
        // The first attempt may have reached the backend although its answer was lost.
        auto signingIn = loginAttempt(email, password);
        if (co_await signingIn == LoginResult::success) {
            log(QStringLiteral("регистрация: почта занята после сбоя связи — вошли"));
            co_return RegisterOutcome{RegisterStatus::success, {}, false, {}, false};
        }
    }
    co_return again;
}

QCoro::Task<RegisterOutcome> ApiClient::registerAttempt(QString email, QString password, QString code) {
    registerConnectFailed_ = false;
    const QString trimmed = email.trimmed();
    auto posting = publicPost(
        QStringLiteral("/auth/register"),
        Json{{"email", toStd(trimmed)}, {"password", toStd(password)}, {"code", toStd(stripSpacesAndDashes(code))}});
    const PublicCall call = co_await posting;
    if (call.answered && call.status >= 200 && call.status <= 299 && call.body && call.body->is_object()) {
        const AuthTokens tokens = AuthTokens::fromJson(*call.body);
        if (!tokens.isValid()) co_return RegisterOutcome{};
        auto saving = saveTokens(tokens, trimmed);
        if (!co_await saving) co_return RegisterOutcome{RegisterStatus::storageFailed, {}, false, {}, false};
        const auto trial = call.body->find("trial");
        co_return RegisterOutcome{RegisterStatus::success, {}, trial != call.body->end() && *trial == true, {}, false};
    }
    if (call.answered || call.status != 0) co_return parseRegisterResponse(call.status, call.body);
    registerConnectFailed_ = call.failure && connectionLevel(*call.failure);
    co_return RegisterOutcome{};
}

// ---- registration code ----

QCoro::Task<RequestCodeOutcome> ApiClient::requestRegisterCode(QString email) {
    std::function<QCoro::Task<RequestCodeOutcome>()> action = [this, email]() {
        return requestCodeWithRecovery(email);
    };
    auto running = runWithBusyIndicator<RequestCodeOutcome>(manager_, std::move(action));
    co_return co_await running;
}

QCoro::Task<RequestCodeOutcome> ApiClient::requestCodeWithRecovery(QString email) {
    auto first = requestCodeAttempt(email);
    const auto [outcome, connectFailed] = co_await first;
    if (outcome.status != RegisterCodeStatus::network || !connectFailed) co_return outcome;
    auto refreshing = loadAppConfigOnce();
    if (!co_await refreshing) co_return outcome;
    auto second = requestCodeAttempt(email);
    co_return (co_await second).first;
}

QCoro::Task<std::pair<RequestCodeOutcome, bool>> ApiClient::requestCodeAttempt(QString email) {
    auto posting = publicPost(QStringLiteral("/auth/register/request-code"), Json{{"email", toStd(email.trimmed())}});
    const PublicCall call = co_await posting;
    const bool connectFailed = !call.answered && call.status == 0 && call.failure && connectionLevel(*call.failure);
    co_return std::make_pair(parseRequestCodeResponse(call.status, call.body), connectFailed);
}

}  // namespace vornak
