#include "backend/DohClient.h"

#include "backend/BootstrapRecords.h"
#include "common/Clock.h"
#include "common/Json.h"
#include "common/Text.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

namespace vornak {
namespace {

constexpr qint64 kConnectMs = 4000;
constexpr qint64 kReceiveMs = 4000;

struct Exchange {
    AsyncEvent done;
    SingleShotTimer connectTimer;
    SingleShotTimer receiveTimer;
    QByteArray body;
    bool failed = false;
};

QStringList jsonAnswerTexts(const QByteArray& body) {
    QStringList texts;
    auto parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) return texts;
    auto answers = parsed->find("Answer");
    if (answers == parsed->end() || !answers->is_array()) return texts;
    for (const Json& a : *answers) {
        if (!a.is_object()) continue;
        auto data = a.find("data");
        if (data == a.end() || !data->is_string()) continue;
        const QString text = qstr(*data);
        if (!text.isEmpty()) texts << unquoteTxt(text);
    }
    return texts;
}

}  // namespace

struct DohClient::Impl {
    DohResolver resolver;
    int queriesLeft = 0;
    // Queries in flight keep the client's state alive; the access manager goes with the last.
    std::unique_ptr<QNetworkAccessManager> nam;
    QList<QPointer<QNetworkReply>> live;

    ~Impl() {
        if (nam) nam.release()->deleteLater();
    }

    void abortAll() {
        const auto running = live;  // an abort ends a reply at once
        for (const auto& reply : running)
            if (reply && !reply->isFinished()) reply->abort();
    }

    static QCoro::Task<std::optional<QByteArray>> get(std::shared_ptr<Impl> self, QUrl url, QByteArray accept,
                                                      CancelToken cancel);
};

QCoro::Task<std::optional<QByteArray>> DohClient::Impl::get(std::shared_ptr<Impl> self, QUrl url, QByteArray accept,
                                                            CancelToken cancel) {
    if (!url.isValid() || url.scheme() != QLatin1String("https") || cancel.isCancelled()) co_return std::nullopt;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    QPointer<QNetworkReply> reply = self->nam->get(request);
    self->live.append(reply);
    auto ex = std::make_shared<Exchange>();

    auto fail = [reply, ex]() {
        ex->failed = true;
        if (reply && !reply->isFinished()) reply->abort();
    };
    auto armReceive = [ex, fail]() { ex->receiveTimer.start(kReceiveMs, fail); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, fail]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBootstrapBodyBytes) fail();
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [ex, armReceive]() {
        ex->connectTimer.stop();
        armReceive();
    });
    // The body is taken as it arrives, so an answer that grows past the limit is cut off at once.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, ex, fail, armReceive]() {
        ex->body += reply->readAll();
        if (ex->body.size() > kMaxBootstrapBodyBytes) return fail();
        armReceive();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, ex]() {
        ex->connectTimer.stop();
        ex->receiveTimer.stop();
        if (reply && reply->isOpen() && !ex->failed) ex->body += reply->readAll();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [ex]() { ex->done.set(); }, Qt::QueuedConnection);
    });
    ex->connectTimer.start(kConnectMs, fail);
    const auto stop = cancel.onCancel(fail);

    co_await ex->done.wait();
    self->live.removeAll(reply);
    std::optional<QByteArray> out;
    if (reply && !ex->failed && reply->error() == QNetworkReply::NoError && ex->body.size() <= kMaxBootstrapBodyBytes) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299) out = ex->body;
    }
    if (reply) reply->deleteLater();
    co_return out;
}

DohClient::DohClient(DohResolver resolver, int maxQueries) : impl_(std::make_shared<Impl>()) {
    impl_->resolver = std::move(resolver);
    impl_->queriesLeft = maxQueries;
    impl_->nam = std::make_unique<QNetworkAccessManager>();
    impl_->nam->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

DohClient::~DohClient() { impl_->abortAll(); }

const DohResolver& DohClient::resolver() const { return impl_->resolver; }

int DohClient::queriesLeft() const { return impl_->queriesLeft; }

QCoro::Task<std::optional<QByteArray>> DohClient::get(QUrl url, QByteArray accept, CancelToken cancel) {
    return Impl::get(impl_, std::move(url), std::move(accept), std::move(cancel));
}

QCoro::Task<QStringList> DohClient::query(QString name, CancelToken cancel) {
    auto self = impl_;
    if (self->queriesLeft <= 0) co_return QStringList();
    --self->queriesLeft;
    QUrl url(self->resolver.address);
    QUrlQuery query(url);
    const bool wire = self->resolver.form == DohResolver::Form::wire;
    if (wire) {
        query.addQueryItem(QStringLiteral("dns"), QString::fromLatin1(encodeBase64Url(buildDnsTxtQuery(name))));
    } else {
        query.addQueryItem(QStringLiteral("name"), name);
        query.addQueryItem(QStringLiteral("type"), QStringLiteral("TXT"));
    }
    url.setQuery(query);
    auto getting = Impl::get(self, url, wire ? "application/dns-message" : "application/dns-json", std::move(cancel));
    const std::optional<QByteArray> body = co_await getting;
    if (!body) co_return QStringList();
    co_return wire ? parseDnsTxtAnswers(*body) : jsonAnswerTexts(*body);
}

QCoro::Task<QStringList> dohQuery(QString name, DohResolver resolver) {
    DohClient client(std::move(resolver), 1);
    auto querying = client.query(std::move(name));
    co_return co_await querying;
}

QCoro::Task<QStringList> dohQueryJson(QString name, DohResolver resolver) {
    resolver.form = DohResolver::Form::json;
    auto querying = dohQuery(std::move(name), std::move(resolver));
    co_return co_await querying;
}

QCoro::Task<QStringList> dohQueryWire(QString name, DohResolver resolver) {
    resolver.form = DohResolver::Form::wire;
    auto querying = dohQuery(std::move(name), std::move(resolver));
    co_return co_await querying;
}

}  // namespace vornak
