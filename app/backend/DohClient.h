#pragma once
// DNS-over-HTTPS queries of the endpoint bootstrap. They go to public resolvers, not to the
// backend, so they have a client of their own: ordinary certificate checks and no pinning, 4 s to
// connect and 4 s between received bytes, only 2xx answers, and at most 256 KiB of body. Every
// failure is an empty list.
//
// One client serves one resolver for one bootstrap run: its queries share the client's
// connections, and it asks at most its budget of queries, so a record set that announces many
// chunks under many names cannot make a run open connection after connection.
#include "backend/AppBuildConfig.h"
#include "common/Async.h"

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace vornak {

class DohClient {
public:
    static constexpr int kMaxQueries = 32;

    explicit DohClient(DohResolver resolver, int maxQueries = kMaxQueries);
    // Aborts the queries still under way (they end with no texts).
    ~DohClient();
    DohClient(const DohClient&) = delete;
    DohClient& operator=(const DohClient&) = delete;

    const DohResolver& resolver() const;
    int queriesLeft() const;

    // The TXT texts of `name` in the resolver's form. Empty on any failure, once the budget is
    // spent, and when `cancel` is raised (which aborts the query's request).
    QCoro::Task<QStringList> query(QString name, CancelToken cancel = {});
    // The body of a 2xx answer to a GET within the size limit, else nothing. Takes no query of the
    // budget.
    QCoro::Task<std::optional<QByteArray>> get(QUrl url, QByteArray accept, CancelToken cancel = {});

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// One-query forms on a client of their own.
// The TXT texts of `name` through a resolver in the JSON form ("application/dns-json").
QCoro::Task<QStringList> dohQueryJson(QString name, DohResolver resolver);
// The TXT texts of `name` through a resolver in the wire form ("application/dns-message").
QCoro::Task<QStringList> dohQueryWire(QString name, DohResolver resolver);
// Either, as the resolver's form says.
QCoro::Task<QStringList> dohQuery(QString name, DohResolver resolver);

}  // namespace vornak
