#include "desktop/HostRouteGuard.h"

#include "common/BlockingCall.h"
#include "common/Json.h"
#include "common/Text.h"
#include "desktop/GuardRecords.h"
#include "desktop/Ipv4Lookup.h"
#include "desktop/NetworkCleanupWait.h"
#include "desktop/RunFolder.h"
#include "desktop/SystemTools.h"
#include "log/AppLog.h"
#include "log/HostErrors.h"

#include <QHostAddress>

#include <array>
#include <vector>

namespace vornak {
namespace {

constexpr qint64 kLookupLimitMs = 3000;
constexpr qint64 kRouteLimitMs = 5000;
constexpr int kAddressesPerName = 4;
constexpr int kProbedEndpoints = 2;
const QString kRecordName = QStringLiteral("host-routes.json");
const QString kHostMask = QStringLiteral("255.255.255.255");

std::optional<std::array<int, 4>> dottedQuad(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0'))) return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255) return std::nullopt;
        out[static_cast<std::size_t>(i)] = value;
    }
    return out;
}

bool isIpLiteral(const QString& host) {
    QHostAddress address;
    return isDottedIpv4(host) || address.setAddress(host);
}

// A lookup that fails in any way found nothing.
QCoro::Task<QStringList> lookUp(HostLookup lookup, QString name) {
    try {
        auto found = lookup(name);
        co_return co_await found;
    } catch (...) {
        co_return QStringList();
    }
}

QList<HostRoute> unionOf(QList<HostRoute> routes, const QList<HostRoute>& more) {
    for (const HostRoute& route : more)
        if (!routes.contains(route)) routes << route;
    return routes;
}

// One entry of the "routes" array, or why it is not used.
Expected<HostRoute> routeOf(const Json& item) {
    if (!item.is_object()) return failure(QStringLiteral("not an object"));
    HostRoute route;
    const auto ip = item.find("ip");
    if (ip == item.end() || !ip->is_string()) return failure(QStringLiteral("no address"));
    route.ip = qstr(*ip).trimmed();
    if (!isPublicIpv4(route.ip)) return failure(QStringLiteral("not a public IPv4 address"));
    if (const auto gw = item.find("gw"); gw != item.end()) {
        if (!gw->is_string()) return failure(QStringLiteral("gateway is not a text"));
        route.gw = qstr(*gw).trimmed();
        if (!route.gw.isEmpty() && !isDottedIpv4(route.gw)) return failure(QStringLiteral("gateway is not an IPv4 address"));
    }
    if (const auto index = item.find("if"); index != item.end()) {
        const auto value = guardRecordUnsigned32(*index);
        if (!value) return failure(QStringLiteral("interface index is not a non-negative integer"));
        route.ifIndex = *value;
    }
    return route;
}

// The well-formed entries of one array of the record.
QList<HostRoute> routeListOf(const Json& record, const char* key) {
    QList<HostRoute> routes;
    if (const auto list = record.find(key); list != record.end() && list->is_array()) {
        for (const Json& item : *list) {
            const auto route = routeOf(item);
            if (route)
                routes << *route;
            else
                logSkippedGuardEntry(kRecordName, item, route.error());
        }
    }
    return routes;
}

QList<HostRoute> routesOf(const Json& record) {
    if (const auto list = record.find("routes"); list != record.end() && list->is_array()) return routeListOf(record, "routes");
    QList<HostRoute> routes;
    const auto skip = [](const Json& item, const QString& why) { logSkippedGuardEntry(kRecordName, item, why); };
    if (const auto list = record.find("ips"); list != record.end() && list->is_array()) {
        for (const Json& item : *list) {
            const QString ip = item.is_string() ? qstr(item).trimmed() : QString();
            if (isPublicIpv4(ip))
                routes << HostRoute{ip, QString(), 0};
            else
                skip(item, QStringLiteral("not a public IPv4 address"));
        }
    }
    return routes;
}

}  // namespace

bool isDottedIpv4(const QString& text) { return dottedQuad(text).has_value(); }

bool isPublicIpv4(const QString& text) {
    const auto quad = dottedQuad(text);
    if (!quad) return false;
    const int a = (*quad)[0];
    const int b = (*quad)[1];
    if (a == 0 || a == 10 || a == 127) return false;
    if (a == 172 && b >= 16 && b <= 31) return false;
    if (a == 192 && b == 168) return false;
    if (a == 169 && b == 254) return false;
    if (a == 198 && (b == 18 || b == 19)) return false;
    if (a == 100 && b >= 64 && b <= 127) return false;
    return a < 224;
}

QCoro::Task<QStringList> resolveHostQuick(QString host) {
    const std::string name = host.toStdString();
    auto lookup = runBlocking<std::vector<std::string>>([name] { return lookupIpv4Addresses(name); });
    auto limited = withTimeout(std::move(lookup), kLookupLimitMs);
    QStringList out;
    try {
        const auto found = co_await limited;
        if (found)
            for (const std::string& address : *found) out << fromStd(address);
    } catch (...) {
    }
    co_return out;
}

QCoro::Task<QList<NodeAddress>> resolveNodeAddresses(QList<NodeEndpoint> endpoints, HostLookup lookup) {
    QStringList names;
    for (const NodeEndpoint& endpoint : endpoints) {
        const QString host = endpoint.host.trimmed();
        if (!host.isEmpty() && !isIpLiteral(host) && !names.contains(host)) names << host;
    }
    std::vector<QCoro::Task<QStringList>> lookups;
    lookups.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) lookups.push_back(lookUp(lookup, name));
    QHash<QString, QStringList> kept;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QStringList found = co_await lookups[static_cast<std::size_t>(i)];
        kept.insert(names[i], found.mid(0, kAddressesPerName));
    }

    QList<NodeAddress> out;
    const auto add = [&out](const QString& address, int port) {
        const NodeAddress pair{address, port};
        if (isPublicIpv4(address) && !out.contains(pair)) out << pair;
    };
    for (const NodeEndpoint& endpoint : endpoints) {
        const QString host = endpoint.host.trimmed();
        if (host.isEmpty()) continue;
        if (isIpLiteral(host)) {
            add(host, endpoint.port);
            continue;
        }
        for (const QString& address : kept.value(host)) add(address, endpoint.port);
    }
    co_return out;
}

QCoro::Task<bool> runRoute(QStringList arguments) {
    try {
        auto run = runSystemTool(QStringLiteral("route.exe"), std::move(arguments), kRouteLimitMs);
        const ProcessResult result = co_await run;
        co_return result.succeeded();
    } catch (...) {
        co_return false;
    }
}

namespace {

// Whether the printed IPv4 route table holds `route` (any interface; its gateway when recorded);
// nothing when the text holds no route rows at all.
std::optional<bool> routeTableHolds(const QByteArray& printed, const HostRoute& route) {
    bool table = false;
    for (const QByteArray& line : printed.split('\n')) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        // Rows are numbers in every display language; the headers around them are not.
        if (columns.size() >= 3 && isDottedIpv4(QString::fromLatin1(columns[0])) &&
            isDottedIpv4(QString::fromLatin1(columns[1])))
            table = true;
        if (columns.size() < 3 || QString::fromLatin1(columns[0]) != route.ip || columns[1] != "255.255.255.255")
            continue;
        if (route.gw.isEmpty() || QString::fromLatin1(columns[2]) == route.gw) return true;
    }
    // Without a single row, the answer may not be a table at all: nothing can be concluded from it.
    return table ? std::optional<bool>(false) : std::nullopt;
}

QCoro::Task<std::optional<bool>> routeInTable(HostRoute route) {
    try {
        auto run = runSystemTool(QStringLiteral("route.exe"), {QStringLiteral("print"), QStringLiteral("-4")}, kRouteLimitMs);
        const ProcessResult result = co_await run;
        if (!result.succeeded()) co_return std::nullopt;
        co_return routeTableHolds(result.standardOutput, route);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

QStringList routeAddArguments(const HostRoute& route) {
    return {QStringLiteral("add"), route.ip, QStringLiteral("mask"), kHostMask, route.gw, QStringLiteral("metric"),
            QStringLiteral("1"), QStringLiteral("if"), QString::number(route.ifIndex)};
}

QStringList routeDeleteArguments(const HostRoute& route) {
    QStringList arguments{QStringLiteral("delete"), route.ip, QStringLiteral("mask"), kHostMask};
    if (!route.gw.isEmpty()) {
        arguments << route.gw;
        if (route.ifIndex > 0) arguments << QStringLiteral("if") << QString::number(route.ifIndex);
    }
    return arguments;
}

HostRouteGuard& HostRouteGuard::instance() {
    static HostRouteGuard guard;
    return guard;
}

std::optional<QString> HostRouteGuard::file() { return RunFolder::filePath(kRecordName); }

Status HostRouteGuard::save(const QList<HostRoute>& routes, const QList<HostRoute>& pending) {
    const auto listOf = [](const QList<HostRoute>& entries) {
        Json list = Json::array();
        for (const HostRoute& route : entries)
            list.push_back(Json{{"ip", route.ip.toStdString()}, {"gw", route.gw.toStdString()}, {"if", route.ifIndex}});
        return list;
    };
    if (routes.isEmpty() && pending.isEmpty()) return saveGuardRecord(kRecordName, std::nullopt);
    Json record{{"routes", listOf(routes)}};
    if (!pending.isEmpty()) record["pending"] = listOf(pending);
    return saveGuardRecord(kRecordName, record);
}

QList<HostRoute> HostRouteGuard::readSaved() {
    const auto record = readGuardRecord(kRecordName);
    if (!record) return {};
    return routesOf(*record);
}

QList<HostRoute> HostRouteGuard::readPending() {
    const auto record = readGuardRecord(kRecordName);
    if (!record) return {};
    return routeListOf(*record, "pending");
}

QCoro::Task<> HostRouteGuard::removeAll() {
    auto removal = removeShared();
    co_await removal;
}

QCoro::Task<QList<HostRoute>> HostRouteGuard::removeShared() {
    auto shared = removal_.run([this] { return removeNow(); });
    co_return co_await shared;
}

QCoro::Task<QList<HostRoute>> HostRouteGuard::removeNow() {
    const QList<HostRoute> routes = readSaved();
    QList<HostRoute> pending;
    for (const HostRoute& route : readPending())
        if (!routes.contains(route)) pending << route;
    if (routes.isEmpty() && pending.isEmpty()) co_return QList<HostRoute>();
    const QList<HostRoute> all = routes + pending;
    // The record stays as it is while the deletes run: a run that ends now leaves every route
    // listed, and the next removal asks the route table about each one whose delete fails.
    std::vector<QCoro::Task<bool>> deletes;
    deletes.reserve(static_cast<std::size_t>(all.size()));
    for (const HostRoute& route : all) deletes.push_back(runRoute(routeDeleteArguments(route)));
    // A route whose delete failed stays recorded unless the route table shows it absent: a time
    // limit or a refused access leaves it in force, and only a route that was never added (or is
    // already gone) may be forgotten. One the table shows is in force, even if it was only planned.
    QList<HostRoute> kept;
    QList<HostRoute> keptPending;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (co_await deletes[static_cast<std::size_t>(i)]) continue;
        auto looking = routeInTable(all[i]);
        const std::optional<bool> present = co_await looking;
        if (present == false) continue;
        if (i < routes.size() || present == true)
            kept << all[i];
        else
            keptPending << all[i];
    }
    if (const Status saved = save(kept, keptPending); !saved) {
        appLog(QStringLiteral("Windows: /32-маршруты не сняты: ") + saved.error());
        co_return routes;
    }
    const qsizetype failedCount = kept.size() + keptPending.size();
    appLog(QStringLiteral("Windows: сняты /32-маршруты: %1 из %2").arg(all.size() - failedCount).arg(all.size()));
    co_return kept + keptPending;
}

QCoro::Task<> HostRouteGuard::addForNodes(std::optional<NetworkAdapter> adapter, QString dnsAddress,
                                          QList<NodeEndpoint> endpoints) {
    try {
        auto add = addNow(std::move(adapter), std::move(dnsAddress), std::move(endpoints));
        co_await add;
    } catch (...) {
        appLog(QStringLiteral("Windows: /32-маршруты не поставлены: ") + describeHostError(std::current_exception()));
    }
}

QCoro::Task<bool> HostRouteGuard::addRoute(HostRoute route) {
    // A route of the same address left by someone else would make the add fail.
    auto clear = runRoute(routeDeleteArguments(route));
    co_await clear;
    auto add = runRoute(routeAddArguments(route));
    co_return co_await add;
}

QCoro::Task<> HostRouteGuard::addNow(std::optional<NetworkAdapter> adapter, QString dnsAddress,
                                     QList<NodeEndpoint> endpoints) {
    auto cleanup = waitForNetworkCleanupRun();
    co_await cleanup;
    auto removal = removeShared();
    // Routes whose delete failed stay recorded next to the new ones until a delete succeeds.
    const QList<HostRoute> leftovers = co_await removal;

    auto resolving = resolveNodeAddresses(std::move(endpoints), lookup_ ? lookup_ : HostLookup(resolveHostQuick));
    const QList<NodeAddress> resolved = co_await resolving;
    nodeEndpoints_ = resolved.mid(0, kProbedEndpoints);

    if (!adapter || adapter->gateway.empty()) {
        appLog(QStringLiteral("Windows: /32-маршруты к нодам не ставим — шлюз адаптера не известен"));
        co_return;
    }
    QStringList addresses;
    for (const NodeAddress& node : resolved)
        if (!addresses.contains(node.address)) addresses << node.address;
    if (isPublicIpv4(dnsAddress) && !addresses.contains(dnsAddress)) addresses << dnsAddress;
    if (addresses.isEmpty()) {
        appLog(QStringLiteral("Windows: /32-маршруты к нодам не ставим — адресов нет"));
        co_return;
    }

    const QString gateway = fromStd(adapter->gateway);
    QList<HostRoute> routes;
    for (const QString& address : addresses) routes << HostRoute{address, gateway, adapter->ifIndex};
    // The planned routes are recorded as pending: in force only once their add has succeeded.
    QList<HostRoute> planned;
    for (const HostRoute& route : routes)
        if (!leftovers.contains(route)) planned << route;
    if (const Status saved = save(leftovers, planned); !saved) {
        appLog(QStringLiteral("Windows: /32-маршруты не поставлены: ") + saved.error());
        co_return;
    }

    std::vector<QCoro::Task<bool>> adds;
    adds.reserve(static_cast<std::size_t>(routes.size()));
    for (const HostRoute& route : routes) adds.push_back(addRoute(route));
    QList<HostRoute> added;
    QStringList failed;
    for (qsizetype i = 0; i < routes.size(); ++i) {
        if (co_await adds[static_cast<std::size_t>(i)])
            added << routes[i];
        else
            failed << routes[i].ip;
    }
    if (const Status saved = save(unionOf(leftovers, added)); !saved) {
        appLog(QStringLiteral("Windows: /32-маршруты не поставлены: ") + saved.error());
        co_return;
    }

    // One arg() call: a marker inside the adapter's name must stay text.
    QString line = QStringLiteral("Windows: /32-маршруты через %1 на «%2»#%3: %4 из %5 (нод %6, DNS %7)")
                       .arg(gateway, fromStd(adapter->friendlyName), QString::number(adapter->ifIndex),
                            QString::number(added.size()), QString::number(routes.size()),
                            QString::number(resolved.size()), dnsAddress);
    if (!failed.isEmpty()) line += QStringLiteral(" — не встали: ") + failed.join(QStringLiteral(", "));
    appLog(line);
}

}  // namespace vornak
