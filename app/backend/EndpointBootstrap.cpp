#include "backend/EndpointBootstrap.h"

#include "backend/ApiEndpointManager.h"
#include "backend/DohClient.h"
#include "backend/EndpointClients.h"
#include "backend/SessionData.h"

#include <QUrl>
#include <vector>

namespace vornak {
namespace {

constexpr qint64 kTxtQueryMs = 4000;
constexpr qint64 kStaticClientMs = 4000;
constexpr qint64 kStaticChannelMs = 8000;

// The TXT texts of a name, or none when the resolver does not answer within the query's time
// (its request is then aborted).
QCoro::Task<QStringList> txtWithin(QString name, std::shared_ptr<DohClient> client) {
    CancelToken stop;
    auto querying = client->query(name, stop);
    auto limited = withTimeout(std::move(querying), kTxtQueryMs, stop);
    const std::optional<QStringList> texts = co_await limited;
    co_return texts.value_or(QStringList());
}

}  // namespace

struct EndpointBootstrap::Race {
    int remaining = 0;
    std::optional<QString> winner;
    AsyncEvent done;
};

EndpointBootstrap::EndpointBootstrap(ApiEndpointManager& manager) : manager_(manager) {}

EndpointBootstrap::~EndpointBootstrap() { lifetime_.invalidate(); }

QString EndpointBootstrap::txtLabel(const DohResolver& resolver, const QString& domain) {
    return QStringLiteral("dns:") + resolver.name + QLatin1Char(':') + domain;
}

QString EndpointBootstrap::staticLabel(const ApiEndpoint& endpoint) {
    return QStringLiteral("static:") + (endpoint.host.isEmpty() ? endpoint.urlHost() : endpoint.host);
}

QCoro::Task<std::optional<QString>> EndpointBootstrap::run() {
    if (running_) co_return std::nullopt;
    running_ = true;
    manager_.noteAttempt();
    auto watch = lifetime_.watch();
    auto race = std::make_shared<Race>();
    const AppBuildConfig& config = appBuildConfig();
    const QList<ApiEndpoint> endpoints = manager_.endpoints();
    race->remaining = static_cast<int>(config.bootstrapDomains.size() * config.dohResolvers.size() + endpoints.size());
    if (race->remaining == 0) race->done.set();
    std::vector<std::shared_ptr<DohClient>> clients;
    for (const DohResolver& resolver : config.dohResolvers) clients.push_back(std::make_shared<DohClient>(resolver));
    for (const QString& domain : config.bootstrapDomains)
        for (const auto& client : clients)
            detach(runChannel(this, race, watch, txtLabel(client->resolver(), domain), fetchTxtPack(domain, client)));
    for (const ApiEndpoint& endpoint : endpoints)
        detach(runChannel(this, race, watch, staticLabel(endpoint), staticChannel(endpoint)));
    co_await race->done.wait();
    if (watch) running_ = false;
    co_return race->winner;
}

QCoro::Task<> EndpointBootstrap::runChannel(EndpointBootstrap* self, std::shared_ptr<Race> race,
                                            LifetimeGuard::Watch watch, QString label,
                                            QCoro::Task<std::optional<SignedDocument>> fetching) {
    std::optional<SignedDocument> document;
    try {
        document = co_await fetching;
    } catch (...) {
    }
    if (watch && document && self->manager_.acceptSignedList(document->doc, document->sig, label) && !race->winner) {
        race->winner = label;
        race->done.set();
    }
    if (--race->remaining == 0) race->done.set();
}

QCoro::Task<std::optional<SignedDocument>> EndpointBootstrap::fetchTxtPack(QString domain, DohResolver resolver) {
    auto fetching = fetchTxtPack(std::move(domain), std::make_shared<DohClient>(std::move(resolver)));
    co_return co_await fetching;
}

QCoro::Task<std::optional<SignedDocument>> EndpointBootstrap::fetchTxtPack(QString domain,
                                                                         std::shared_ptr<DohClient> client) {
    auto askingHead = txtWithin(QStringLiteral("_ep.") + domain, client);
    const QStringList headTexts = co_await askingHead;
    if (headTexts.isEmpty()) co_return std::nullopt;
    const auto head = parseEpHead(headTexts.first());
    if (!head) co_return std::nullopt;
    // A pack that cannot be read whole within what is left of the budget is not begun.
    if (client->queriesLeft() < head->chunks) co_return std::nullopt;

    std::vector<QCoro::Task<QStringList>> chunks;
    chunks.reserve(static_cast<size_t>(head->chunks));
    for (int i = 0; i < head->chunks; ++i)
        chunks.push_back(
            txtWithin(head->prefix + QLatin1Char('-') + QString::number(i) + QLatin1Char('.') + domain, client));
    QString joined;
    bool complete = true;
    for (auto& chunk : chunks) {
        // Every chunk is awaited, so none is left running against a dead frame.
        const QStringList texts = co_await chunk;
        if (texts.isEmpty())
            complete = false;
        else
            joined += texts.first();
    }
    if (!complete || joined.size() > kMaxPackTextChars) co_return std::nullopt;
    co_return decodePack(joined, head->compressed);
}

QCoro::Task<std::optional<SignedDocument>> EndpointBootstrap::staticChannel(ApiEndpoint endpoint) {
    CancelToken stop;
    auto fetching = fetchStaticPack(endpoint, stop);
    auto limited = withTimeout(std::move(fetching), kStaticChannelMs, stop);
    const auto result = co_await limited;
    co_return result ? *result : std::nullopt;
}

QCoro::Task<std::optional<SignedDocument>> EndpointBootstrap::fetchStaticPack(ApiEndpoint endpoint, CancelToken cancel) {
    auto client = createEndpointClient(endpoint.withoutEnvelope(), manager_, kStaticClientMs, false);
    QUrl url(client->options().baseUrl);
    url.setPath(QStringLiteral("/app/endpoints.json"));
    url.setQuery(QString());
    HttpRequest request;
    request.path = url.toString();
    request.maxBodyBytes = kMaxBootstrapBodyBytes;
    request.cancel = std::move(cancel);
    auto sending = client->send(std::move(request));
    const HttpOutcome out = co_await sending;
    client->close();
    if (!out) co_return std::nullopt;
    auto parsed = parseJson(out->body);
    if (!parsed || !parsed->is_object()) co_return std::nullopt;
    const QString pack = sessionjson::text(*parsed, "pack");
    if (pack.isEmpty()) co_return std::nullopt;
    // Unlike the head record, a file without "f" holds a compressed pack.
    const bool compressed = !parsed->contains("f") || sessionjson::text(*parsed, "f") == QLatin1String("z");
    co_return decodePack(pack, compressed);
}

}  // namespace vornak
