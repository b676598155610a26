#include "backend/SecureEnvelope.h"

#include "backend/AppBuildConfig.h"
#include "backend/BootstrapRecords.h"
#include "backend/EndpointClients.h"
#include "common/Clock.h"
#include "common/StrictUtf8.h"
#include "common/Text.h"
#include "log/AppLog.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace vornak {
namespace {

const QByteArray kInfoRequest = "vornak-enc-v1 c2s";
const QByteArray kInfoReply = "vornak-enc-v1 s2c";

HttpFailure envelopeFailure(TransportErrorKind kind, const QString& text) {
    return HttpFailure{kind, text, std::nullopt};
}

QString innerPath(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1String("/api/"))) return path.mid(5);
    if (path.startsWith(QLatin1Char('/'))) return path.mid(1);
    return path;
}

// An HTTP date in the form servers send (IMF-fixdate), or the older asctime form.
std::optional<QDateTime> parseHttpDate(const QString& text) {
    const QString t = text.simplified();
    for (const char* format : {"ddd, dd MMM yyyy hh:mm:ss 'GMT'", "ddd MMM d hh:mm:ss yyyy"}) {
        QDateTime d = QLocale::c().toDateTime(t, QString::fromLatin1(format));
        if (!d.isValid()) continue;
        d.setTimeSpec(Qt::UTC);
        return d;
    }
    return std::nullopt;
}

QString jsonText(const Json& v) {
    if (v.is_string()) return qstr(v);
    return fromStd(dumpJson(v, -1));
}

}  // namespace

bool isTextContentType(const QString& contentType) {
    const QString t = contentType.toLower();
    return t.startsWith(QLatin1String("text/")) || t.contains(QLatin1String("json")) ||
           t.contains(QLatin1String("xml")) || t.contains(QLatin1String("javascript")) ||
           t.contains(QLatin1String("x-www-form-urlencoded"));
}

Json buildApiEnvelope(const HttpRequest& request, const QString& requestUrl, qint64 t,
                      const QByteArray& defaultContentType) {
    const QUrl url(requestUrl);
    Json query = Json::object();
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query[toStd(name)] = toStd(value);

    // The content type leads, as the client sends it first; a request's own one replaces it.
    Json headers = Json::object();
    QString contentType = QString::fromLatin1(defaultContentType);
    bool ownContentType = false;
    if (!contentType.isEmpty()) headers["content-type"] = toStd(contentType);
    for (const auto& [name, value] : request.headers) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("host") || lower == QLatin1String("content-length")) continue;
        if (lower == QLatin1String("content-type")) {
            contentType = value;
            ownContentType = true;
        }
        headers[toStd(lower)] = toStd(value);
    }
    const bool binary = request.body && !isTextContentType(contentType);
    if (binary)
        headers["content-type"] =
            ownContentType && !contentType.isEmpty() ? toStd(contentType) : "application/octet-stream";

    Json inner = Json::object();
    inner["m"] = request.method.toUpper().toStdString();
    inner["p"] = toStd(innerPath(url));
    inner["q"] = std::move(query);
    inner["h"] = std::move(headers);
    if (binary) {
        inner["b"] = encodeBase64(*request.body).toStdString();
        inner["e"] = "base64";
    } else {
        inner["b"] = request.body ? request.body->toStdString() : std::string();
    }
    inner["t"] = t;
    return inner;
}

Expected<SealedRequest> sealRequest(const Json& inner, int keySlot, const crypto::RandomSource& random) {
    const auto keys = appBuildConfig().envelopeKeys;
    if (!keys.contains(keySlot)) return failure(QStringLiteral("unknown key slot ") + QString::number(keySlot));
    const auto serverKey = decodeBase64Strict(padBase64(keys.value(keySlot).trimmed()).toLatin1());
    if (!serverKey || serverKey->size() != crypto::kX25519KeySize)
        return failure(QStringLiteral("bad server key for slot ") + QString::number(keySlot));

    auto privateKey = random(crypto::kX25519KeySize);
    if (!privateKey || privateKey->size() != crypto::kX25519KeySize) return failure(QStringLiteral("no ephemeral key"));
    auto publicKey = crypto::x25519PublicKey(*privateKey);
    if (!publicKey) return failure(publicKey.error());
    auto shared = crypto::x25519(*privateKey, *serverKey);
    if (!shared) return failure(shared.error());
    auto requestKey = crypto::hkdfSha256(*shared, *publicKey, kInfoRequest, 32);
    auto replyKey = crypto::hkdfSha256(*shared, *publicKey, kInfoReply, 32);
    if (!requestKey || !replyKey) return failure(QStringLiteral("key derivation failed"));
    auto nonce = random(crypto::kAesGcmNonceSize);
    if (!nonce || nonce->size() != crypto::kAesGcmNonceSize) return failure(QStringLiteral("no nonce"));

    QByteArray header = kEnvelopeMagic.toByteArray();
    header.append(static_cast<char>(keySlot));
    header.append(*publicKey);
    header.append(*nonce);
    auto sealed = crypto::aes256GcmEncrypt(*requestKey, *nonce, dumpJsonBytes(inner, -1), header);
    if (!sealed) return failure(sealed.error());
    return SealedRequest{header + sealed->ciphertext + sealed->tag, *replyKey};
}

Expected<Json> openReply(const SealedRequest& sealed, const QByteArray& reply) {
    if (reply.size() < kEnvelopeMinReplySize) return failure(QStringLiteral("secure response too short"));
    if (!reply.startsWith(kEnvelopeMagic)) return failure(QStringLiteral("secure response bad magic"));
    const QByteArray nonce = reply.mid(4, crypto::kAesGcmNonceSize);
    const QByteArray tag = reply.right(crypto::kAesGcmTagSize);
    const QByteArray ciphertext = reply.mid(16, reply.size() - 16 - crypto::kAesGcmTagSize);
    auto plain = crypto::aes256GcmDecrypt(sealed.replyKey, nonce, ciphertext, tag, kEnvelopeMagic.toByteArray());
    if (!plain) return failure(plain.error());
    if (!decodeUtf8Strict(*plain)) return failure(QStringLiteral("secure response not UTF-8"));
    auto parsed = parseJson(*plain);
    if (!parsed) return failure(parsed.error());
    if (!parsed->is_object()) return failure(QStringLiteral("secure response not an object"));
    return std::move(*parsed);
}

HttpAnswer replyToResponse(const Json& inner) {
    HttpAnswer answer;
    if (auto s = inner.find("s"); s != inner.end() && s->is_number())
        answer.status = static_cast<int>(json::toInt(*s).valueOr(0));
    if (auto h = inner.find("h"); h != inner.end() && h->is_object()) {
        for (auto it = h->begin(); it != h->end(); ++it) {
            if (it.value().is_null()) continue;
            answer.headers.append({fromStd(it.key()).toLower(), jsonText(it.value())});
        }
    }
    answer.contentType = answer.header(QStringLiteral("content-type")).value_or(QString()).toUtf8();
    QString text;
    if (auto b = inner.find("b"); b != inner.end() && !b->is_null()) text = jsonText(*b);
    const auto e = inner.find("e");
    const bool base64 = e != inner.end() && e->is_string() && e->get_ref<const std::string&>() == "base64";
    std::optional<QByteArray> decoded;
    if (base64 && !text.isEmpty()) decoded = decodeBase64Strict(text.toLatin1());
    answer.body = decoded ? *decoded : text.toUtf8();
    return answer;
}

std::optional<QString> envelopeErrorCode(const QByteArray& body) {
    if (!decodeUtf8Strict(body)) return std::nullopt;
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto error = parsed->find("error");
    if (error == parsed->end() || !error->is_string()) return std::nullopt;
    return qstr(*error);
}

std::optional<qint64> serverClockSkew(const HttpAnswer& outer, qint64 localEpochMs) {
    const auto date = outer.header(QStringLiteral("date"));
    if (!date) return std::nullopt;
    const auto server = parseHttpDate(*date);
    if (!server) return std::nullopt;
    return (server->toMSecsSinceEpoch() - localEpochMs) / 1000;
}

// ---- interceptor ----

SecureEnvelopeInterceptor::SecureEnvelopeInterceptor(std::shared_ptr<HttpClient> sender)
    : sender_(std::move(sender)), random_(crypto::secureRandom()) {
    const int slot = appBuildConfig().envelopeDefaultSlot;
    keySlot_ = slot == 2 ? 2 : 1;
    log_ = [](const QString& line) { appLog(line); };
}

void SecureEnvelopeInterceptor::applyServerClock(const HttpAnswer& outer) {
    if (const auto skew = serverClockSkew(outer, clock().epochMs())) clockSkewSeconds_ = *skew;
}

QCoro::Task<HttpOutcome> SecureEnvelopeInterceptor::onRequest(HttpRequest request) {
    auto sending = send(std::move(request), true, true);
    co_return co_await sending;
}

QCoro::Task<HttpOutcome> SecureEnvelopeInterceptor::send(HttpRequest request, bool allowSlotSwitch,
                                                         bool allowStaleRetry) {
    const qint64 startedMs = clock().monotonicMs();
    const qint64 t = clock().epochMs() / 1000 + clockSkewSeconds_;
    const Json inner = buildApiEnvelope(request, sender_->requestUrl(request.path), t);
    auto sealed = sealRequest(inner, keySlot_, random_);
    if (!sealed) co_return unexpected(envelopeFailure(TransportErrorKind::unknown, sealed.error()));

    auto posting = sendSealed(*sender_, sealed->bytes, request);
    const HttpOutcome outer = co_await posting;
    // A repeat gets what is left of the request's deadline, not a fresh one.
    const qint64 deadlineMs = request.deadlineMs.value_or(sender_->options().deadlineMs);
    request.deadlineMs = std::max<qint64>(1, deadlineMs - (clock().monotonicMs() - startedMs));
    if (!outer) {
        if (outer.error().answer) {
            co_return unexpected(
                envelopeFailure(TransportErrorKind::connectionError,
                                QStringLiteral("cdn edge ") + QString::number(outer.error().answer->status)));
        }
        co_return outer;
    }
    applyServerClock(*outer);

    if (outer->body.startsWith(kEnvelopeMagic)) {
        auto opened = openReply(*sealed, outer->body);
        if (!opened) co_return unexpected(envelopeFailure(TransportErrorKind::unknown, opened.error()));
        HttpAnswer answer = replyToResponse(*opened);
        const qint64 cap = request.maxBodyBytes.value_or(sender_->options().maxBodyBytes);
        if (answer.body.size() > cap) {
            HttpFailure tooLarge = envelopeFailure(TransportErrorKind::unknown, QStringLiteral("secure answer above its cap"));
            tooLarge.limit = HttpLimit::bodyCap;
            co_return unexpected(std::move(tooLarge));
        }
        co_return answer;
    }
    const std::optional<QString> code = envelopeErrorCode(outer->body);
    if (code == QLatin1String("stale") && allowStaleRetry) {
        auto retry = send(std::move(request), allowSlotSwitch, false);
        co_return co_await retry;
    }
    if (code == QLatin1String("unknown_key") && allowSlotSwitch) {
        keySlot_ = keySlot_ == 1 ? 2 : 1;
        if (log_) log_(QStringLiteral("secure: unknown_key — переключаюсь на слот ключа ") + QString::number(keySlot_));
        auto retry = send(std::move(request), false, allowStaleRetry);
        co_return co_await retry;
    }
    co_return unexpected(
        envelopeFailure(TransportErrorKind::unknown,
                        QStringLiteral("secure envelope error: ") + code.value_or(QStringLiteral("unrecognized"))));
}

}  // namespace vornak
