#include "backend/ApiClient.h"

#include "backend/ApiEndpointManager.h"
#include "backend/DeviceInfo.h"
#include "backend/EndpointClients.h"
#include "backend/InterfaceLanguage.h"
#include "log/AppLog.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "storage/SecureStore.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace vornak {

// The client's own token state as the request pipeline sees it.
class ApiClient::OwnTokens final : public TokenSource {
public:
    explicit OwnTokens(ApiClient& api) : api_(api) {}
    QString accessToken() const override { return api_.accessToken(); }
    QString refreshToken() const override { return api_.refreshToken(); }
    QCoro::Task<bool> refreshOnce() override { return api_.refreshFlight_.run(refreshStarter()); }

private:
    std::function<QCoro::Task<bool>()> refreshStarter() {
        return [this]() { return api_.refreshTokens(); };
    }
    ApiClient& api_;
};

namespace {

NoTokens& noTokens() {
    static NoTokens t;
    return t;
}

QString printableOnly(const QString& text, QChar replacement) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) out += (c.unicode() >= 0x20 && c.unicode() <= 0x7E) ? c : replacement;
    return out;
}

}  // namespace

ApiClient& ApiClient::instance() {
    static ApiClient client(ApiEndpointManager::instance(), KeyValueStore::instance(), &SecureStore::instance());
    return client;
}

ApiClient::ApiClient(ApiEndpointManager& manager, KeyValueStore& store, SecureStore* secure)
    : manager_(manager), store_(store), secure_(secure), prefs_(store), ownTokens_(std::make_unique<OwnTokens>(*this)) {
    languageCode_ = [] { return interfaceLanguageCode(); };
    log_ = [](const QString& line) { appLog(line); };
    tokens_ = ownTokens_.get();
    if (secure_) secure_->setCorruptionTest(isSecureStoreCorruption);
    // Built at once for the manager's endpoint as it stands, before any saved state is read.
    const ApiEndpoint first = manager_.currentEndpoint();
    client_ = createEndpointClient(first, manager_);
    clientUrl_ = first.url;
}

ApiClient::~ApiClient() {
    if (client_) client_->close();
}

void ApiClient::setTokenSource(TokenSource* source) { tokens_ = source ? source : ownTokens_.get(); }

TokenSource& ApiClient::tokens() const { return tokens_ ? *tokens_ : noTokens(); }

bool ApiClient::isSignedIn() const { return !tokens().accessToken().isEmpty() && !tokens().refreshToken().isEmpty(); }

QCoro::Task<bool> ApiClient::refreshOnce() {
    auto refreshing = tokens().refreshOnce();
    co_return co_await refreshing;
}

// ---- endpoint client ----

QCoro::Task<std::pair<std::shared_ptr<HttpClient>, ApiEndpoint>> ApiClient::currentEndpointClient() {
    const ApiEndpoint endpoint = co_await manager_.current();
    if (endpoint.url != clientUrl_ || !client_) {
        if (client_) client_->close();
        client_ = createEndpointClient(endpoint, manager_);
        clientUrl_ = endpoint.url;
    }
    co_return std::make_pair(client_, endpoint);
}

QCoro::Task<std::shared_ptr<HttpClient>> ApiClient::currentHttp() {
    auto pair = co_await currentEndpointClient();
    co_return pair.first;
}

QCoro::Task<HttpOutcome> ApiClient::sendDeleteRequest(std::shared_ptr<HttpClient> client, QString path, HeaderList headers) {
    HttpRequest r;
    r.method = "DELETE";
    r.path = std::move(path);
    r.headers = std::move(headers);
    auto sending = client->send(std::move(r));
    co_return co_await sending;
}

std::optional<Json> ApiClient::decodeBody(const HttpAnswer& answer) {
    if (answer.body.isEmpty()) return std::nullopt;
    if (answer.contentType.toLower().contains("json")) {
        auto parsed = parseJson(answer.body);
        if (parsed) return std::move(*parsed);
    }
    return Json(answer.body.toStdString());
}

// ---- request pipeline ----

QCoro::Task<ApiClient::Raw> ApiClient::sendOnce(QByteArray method, QString path, std::optional<Json> body) {
    Raw raw;
    const QString token = tokens().accessToken();
    if (token.isEmpty()) {
        raw.noToken = true;
        co_return raw;
    }
    auto [client, endpoint] = co_await currentEndpointClient();
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.headers = authHeaders(token);
    if (body) r.body = dumpJsonBytes(*body, -1);
    auto sending = client->send(std::move(r));
    const HttpOutcome out = co_await sending;
    if (out) {
        raw.answered = true;
        raw.status = out->status;
        raw.data = decodeBody(*out);
    } else if (out.error().answer) {
        raw.status = out.error().answer->status;
        raw.data = decodeBody(*out.error().answer);
    }
    co_return raw;
}

QCoro::Task<ApiClient::Raw> ApiClient::authorised(QByteArray method, QString path, std::optional<Json> body,
                                                  bool retryOnUnauthorized) {
    Raw raw;
    try {
        auto first = sendOnce(method, path, body);
        raw = co_await first;
        if (!raw.noToken && raw.status == 401 && retryOnUnauthorized) {
            auto refreshing = refreshOnce();
            const bool refreshed = co_await refreshing;
            if (refreshed) {
                auto repeat = authorised(method, path, body, false);
                raw = co_await repeat;
            } else {
                raw.refreshRefused = true;
            }
        }
    } catch (...) {
        raw = Raw{};
    }
    co_return raw;
}

std::optional<Json> ApiClient::bodyOf(const Raw& raw) {
    if (raw.noToken || raw.refreshRefused || !raw.answered) return std::nullopt;
    return raw.data;
}

QCoro::Task<ApiResult> ApiClient::post(QString path, Json body, bool retryOnUnauthorized) {
    auto call = authorised("POST", path, std::move(body), retryOnUnauthorized);
    const Raw raw = co_await call;
    if (raw.noToken) co_return ApiResult{401, std::nullopt};
    co_return ApiResult{raw.status, raw.status > 0 ? raw.data : std::nullopt};
}

QCoro::Task<ApiResult> ApiClient::tvLookup(QString path, bool retryOnUnauthorized) {
    auto call = authorised("GET", path, std::nullopt, retryOnUnauthorized);
    const Raw raw = co_await call;
    if (raw.noToken) co_return ApiResult{401, std::nullopt};
    co_return ApiResult{raw.status, raw.status > 0 ? raw.data : std::nullopt};
}

QCoro::Task<std::optional<Json>> ApiClient::postWithRetry(QString path, Json body, bool retryOnUnauthorized) {
    auto call = authorised("POST", path, std::move(body), retryOnUnauthorized);
    const Raw raw = co_await call;
    co_return bodyOf(raw);
}

QCoro::Task<std::optional<Json>> ApiClient::get(QString path, bool retryOnUnauthorized) {
    auto call = authorised("GET", path, std::nullopt, retryOnUnauthorized);
    const Raw raw = co_await call;
    co_return bodyOf(raw);
}

QCoro::Task<std::optional<Json>> ApiClient::del(QString path, bool retryOnUnauthorized) {
    auto call = authorised("DELETE", path, std::nullopt, retryOnUnauthorized);
    const Raw raw = co_await call;
    co_return bodyOf(raw);
}

QCoro::Task<std::optional<Json>> ApiClient::getPublic(QString path) {
    try {
        auto [client, endpoint] = co_await currentEndpointClient();
        HttpRequest r;
        r.path = path;
        r.headers = publicHeaders();
        auto sending = client->send(std::move(r));
        const HttpOutcome out = co_await sending;
        if (out && out->status >= 200 && out->status <= 299) co_return decodeBody(*out);
    } catch (...) {
    }
    co_return std::nullopt;
}

// ---- device identity and headers ----

std::optional<QString> ApiClient::stableHwid() {
    const auto machine = deviceInfo().machineId();
    if (!machine) return std::nullopt;
    const QString text = QStringLiteral("windows:") + *machine;
    if (text.size() < 12) return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

QString ApiClient::hwid() {
    if (const auto stored = Preferences(store_).hwid(); stored && *stored && !(*stored)->isEmpty()) return **stored;
    QString id = stableHwid().value_or(QString());
    if (id.isEmpty()) {
        QByteArray bytes(16, '\0');
        for (char& b : bytes) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
        id = QString::fromLatin1(bytes.toHex());
    }
    Preferences(store_).setHwid(id);
    return id;
}

QString ApiClient::deviceModelHeader() {
    if (deviceModel_) return *deviceModel_;
    QString name = deviceInfo().productName().value_or(QStringLiteral("-"));
    if (name.trimmed().isEmpty()) name = QStringLiteral("-");
    deviceModel_ = printableOnly(name, QLatin1Char('?'));
    return *deviceModel_;
}

QString ApiClient::osVersionHeader() {
    const auto version = deviceInfo().osVersion();
    if (!version) return QString();
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QString cleaned = printableOnly(*version, QLatin1Char(' ')).replace(spaces, QStringLiteral(" ")).trimmed();
    return cleaned.isEmpty() ? QStringLiteral("windows") : cleaned;
}

HeaderList ApiClient::appHeaders() {
    const QString lang = languageCode_ ? languageCode_() : interfaceLanguageCode();
    if (!package_) {
        if (const auto info = deviceInfo().packageInfo()) package_ = std::make_pair(info->version, info->buildNumber);
    }
    HeaderList h;
    if (package_) {
        h.append({QStringLiteral("X-App-Version"), package_->first});
        h.append({QStringLiteral("X-App-Build"), package_->second});
    }
    h.append({QStringLiteral("X-App-Lang"), lang});
    return h;
}

HeaderList ApiClient::authHeaders(const QString& accessToken) {
    if (!platform_) platform_ = QStringLiteral("windows");
    HeaderList h;
    h.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + accessToken});
    h.append({QStringLiteral("X-Hwid"), hwid()});
    if (const auto prev = Preferences(store_).hwidPrev(); prev && *prev && !(*prev)->isEmpty())
        h.append({QStringLiteral("X-Hwid-Prev"), **prev});
    h.append({QStringLiteral("X-Device-Platform"), *platform_});
    h.append({QStringLiteral("X-Device-OS"), osVersionHeader()});
    h.append({QStringLiteral("X-Device-Model"), deviceModelHeader()});
    h.append(appHeaders());
    return h;
}

HeaderList ApiClient::publicHeaders() {
    if (!platform_) platform_ = QStringLiteral("windows");
    HeaderList h;
    h.append({QStringLiteral("X-Hwid"), hwid()});
    h.append({QStringLiteral("X-Device-Platform"), *platform_});
    h.append(appHeaders());
    return h;
}

}  // namespace vornak
