#include "backend/SupportRequests.h"

#include "backend/ApiClient.h"
#include "backend/HttpClient.h"
#include "backend/SessionData.h"

#include <QFile>
#include <QUrl>

namespace vornak {
namespace {

QCoro::Task<std::optional<HttpAnswer>> sendUpload(ApiClient& api, QString token, QByteArray bytes, QString caption) {
    auto [client, endpoint] = co_await api.currentEndpointClient();
    HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/support/upload");
    if (!caption.isEmpty())
        r.path += QStringLiteral("?text=") + QString::fromLatin1(QUrl::toPercentEncoding(caption));
    r.headers = api.authHeaders(token);
    r.headers.append({QStringLiteral("Content-Type"), sniffImageMimeType(bytes)});
    r.body = std::move(bytes);
    auto sending = client->send(std::move(r));
    const HttpOutcome out = co_await sending;
    if (out) co_return *out;
    // A 5xx is an answer too: its message reaches the chat.
    if (out.error().answer) co_return *out.error().answer;
    co_return std::nullopt;
}

std::optional<Json> jsonBody(const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    auto parsed = parseJson(body);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

QString sniffImageMimeType(const QByteArray& bytes) {
    const auto startsWith = [&bytes](qsizetype at, QByteArrayView what) {
        return bytes.size() >= at + what.size() && QByteArrayView(bytes).sliced(at, what.size()) == what;
    };
    if (startsWith(0, "\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (startsWith(0, QByteArrayView("\x89PNG\r\n\x1A\n", 8))) return QStringLiteral("image/png");
    if (bytes.size() >= 12 && startsWith(0, "RIFF") && startsWith(8, "WEBP")) return QStringLiteral("image/webp");
    if (bytes.size() >= 12 && startsWith(4, "ftyp")) {
        static const QList<QByteArray> heif = {"heic", "heix", "hevc", "hevx", "mif1", "msf1"};
        if (heif.contains(bytes.mid(8, 4))) return QStringLiteral("image/heic");
    }
    return QStringLiteral("image/jpeg");
}

QString supportErrorMessage(int, const std::optional<Json>& body) {
    if (!body || !body->is_object()) return QString();
    return sessionjson::text(*body, "message");
}

QString supportErrorCode(const std::optional<Json>& body) {
    if (!body || !body->is_object()) return QStringLiteral("-");
    const auto it = body->find("error");
    if (it == body->end() || it->is_null()) return QStringLiteral("-");
    return sessionjson::textForm(*it);
}

QCoro::Task<SupportSendResult> sendSupportMessage(QStringList texts, ApiClient* client) {
    ApiClient& api = client ? *client : ApiClient::instance();
    SupportSendResult result{true, {}};
    for (const QString& text : texts) {
        ApiResult answer;
        try {
            auto posting = api.post(QStringLiteral("/support"), Json{{"body", toStd(text)}});
            answer = co_await posting;
        } catch (...) {
        }
        if (answer.status >= 200 && answer.status <= 299) continue;
        // A refused part is not sent, whatever the answer looked like.
        result.sent = false;
        if (result.errorMessage.isEmpty()) result.errorMessage = supportErrorMessage(answer.status, answer.data);
    }
    co_return result;
}

QCoro::Task<Expected<Json, SupportUploadFailure>> uploadSupportPhoto(QString filePath, QString caption,
                                                                     ApiClient* client) {
    ApiClient& api = client ? *client : ApiClient::instance();
    const QString trimmed = caption.trimmed();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString token = api.tokens().accessToken();
        if (token.isEmpty()) co_return unexpected(SupportUploadFailure{});
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) co_return unexpected(SupportUploadFailure{});
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) co_return unexpected(SupportUploadFailure{});
        std::optional<HttpAnswer> answer;
        try {
            auto uploading = sendUpload(api, token, std::move(bytes), trimmed);
            answer = co_await uploading;
        } catch (...) {
        }
        if (!answer) co_return unexpected(SupportUploadFailure{});
        const std::optional<Json> body = jsonBody(answer->body);
        if (answer->status >= 200 && answer->status <= 299 && body && body->is_object()) co_return *body;
        if (answer->status == 401 && attempt == 0) {
            auto refreshing = api.refreshOnce();
            if (co_await refreshing) continue;
        }
        co_return unexpected(SupportUploadFailure{supportErrorMessage(answer->status, body)});
    }
    co_return unexpected(SupportUploadFailure{});
}

QCoro::Task<std::optional<QByteArray>> fetchSupportImage(QString address, ApiClient* client) {
    ApiClient& api = client ? *client : ApiClient::instance();
    try {
        auto [http, endpoint] = co_await api.currentEndpointClient();
        HttpRequest r;
        r.path = address;
        auto sending = http->send(std::move(r));
        const HttpOutcome out = co_await sending;
        if (out && out->status >= 200 && out->status <= 299 && !out->body.isEmpty()) co_return out->body;
    } catch (...) {
    }
    co_return std::nullopt;
}

}  // namespace vornak
