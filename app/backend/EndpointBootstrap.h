#pragma once
// Finds a fresh signed endpoint list when the backend cannot be reached: many independent channels
// race (TXT records of each service domain through each public DoH resolver, and the static file
// "app/endpoints.json" of every endpoint known), and the first document the endpoint manager
// accepts wins. Channels fail silently; a channel that finishes after the race still offers its
// document (the version rule makes that harmless).
//
// A run asks each resolver through one client with a budget of queries (DohClient), and a limit
// that runs out stops the work it limits: the channel's connections are aborted, not left to run.
#include "backend/ApiEndpoint.h"
#include "backend/AppBuildConfig.h"
#include "backend/BootstrapRecords.h"
#include "common/Async.h"

#include <QString>
#include <memory>
#include <optional>

namespace vornak {

class ApiEndpointManager;
class DohClient;

class EndpointBootstrap {
public:
    explicit EndpointBootstrap(ApiEndpointManager& manager);
    ~EndpointBootstrap();
    EndpointBootstrap(const EndpointBootstrap&) = delete;
    EndpointBootstrap& operator=(const EndpointBootstrap&) = delete;

    // The label of the channel whose document was accepted ("dns:<resolver>:<domain>",
    // "static:<host>"), or nothing. A call while a run is under way gives nothing at once.
    QCoro::Task<std::optional<QString>> run();
    bool running() const { return running_; }

    // The document of one domain's TXT records through one resolver (on a client of its own, or on
    // the run's client of that resolver, whose query budget it then shares).
    QCoro::Task<std::optional<SignedDocument>> fetchTxtPack(QString domain, DohResolver resolver);
    QCoro::Task<std::optional<SignedDocument>> fetchTxtPack(QString domain, std::shared_ptr<DohClient> client);
    // The document of an endpoint's static file, within the channel's 8 s.
    QCoro::Task<std::optional<SignedDocument>> staticChannel(ApiEndpoint endpoint);
    // Raising `cancel` aborts the file's request.
    QCoro::Task<std::optional<SignedDocument>> fetchStaticPack(ApiEndpoint endpoint, CancelToken cancel = {});

    static QString txtLabel(const DohResolver& resolver, const QString& domain);
    static QString staticLabel(const ApiEndpoint& endpoint);

private:
    struct Race;
    static QCoro::Task<> runChannel(EndpointBootstrap* self, std::shared_ptr<Race> race, LifetimeGuard::Watch watch,
                                    QString label, QCoro::Task<std::optional<SignedDocument>> fetching);

    ApiEndpointManager& manager_;
    bool running_ = false;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
