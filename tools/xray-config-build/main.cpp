// xray-config-build DB ENTRY_ID [ROUTING_INPUT]: prints the "xray.json" text that a start of the
// entry ENTRY_ID of the database DB would write. It runs the start's own preparation (the folder of
// DB counts as the application support folder, with the TUN and builder settings of the
// preferences beside it): the physical adapter binding, the members of the entry's country group
// when balancing by country is on, the node names left to the core's own DNS. It changes nothing:
// no host route, no DNS policy, no file of the run folder. The local ports are 10808 (ping) and
// 10809 (metrics) with fresh credentials.
//
// ROUTING_INPUT is a JSON object with the routing input's fields: the lists "directDomains",
// "proxyDomains", "adDomains", "directIps", "proxyIps", "tunnelDomains", "tunnelIps",
// "directDnsDomains", the text "directDnsUrl", the flags "directDnsAsFallback", "ipOnDemand",
// "catchAllDirect", "blockQuicForProxy"; and two further start inputs: "processRules" (list of
// process-rule lines) and "blockQuic" (the QUIC switch, true when absent).
//
// Exit codes: 0 printed; 1 the entry or the stored settings cannot be used; 2 wrong use or an
// unreadable file.
#include "common/AppPaths.h"
#include "core/bridge/LibXrayPayloads.h"
#include "core/builder/CoreConfigError.h"
#include "core/config/StoredConfigRecords.h"
#include "desktop/CoreRuntimeBuilder.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <iostream>

using namespace vornak;

namespace {

struct StartInputs {
    std::optional<GeoConfigInput> routing;
    QStringList processRules;
    bool blockQuic = true;
};

constexpr int kPingPort = 10808;  // and the metrics port right after it

int usage() {
    std::cerr << "usage: xray-config-build DB ENTRY_ID [ROUTING_INPUT]\n";
    return 2;
}

int fail(int code, const QString& message) {
    std::cerr << "xray-config-build: " << message.toStdString() << "\n";
    return code;
}

Expected<StartInputs> readStartInputs(const Json& object) {
    if (!object.is_object()) return failure(QStringLiteral("the routing input is not a JSON object"));
    StartInputs out;
    GeoConfigInput in;
    const std::pair<const char*, QStringList*> lists[] = {
        {"directDomains", &in.directDomains}, {"proxyDomains", &in.proxyDomains},
        {"adDomains", &in.adDomains},         {"directIps", &in.directIps},
        {"proxyIps", &in.proxyIps},           {"tunnelDomains", &in.tunnelDomains},
        {"tunnelIps", &in.tunnelIps},         {"directDnsDomains", &in.directDnsDomains},
        {"processRules", &out.processRules}};
    const std::pair<const char*, bool*> flags[] = {{"directDnsAsFallback", &in.directDnsAsFallback},
                                                   {"ipOnDemand", &in.ipOnDemand},
                                                   {"catchAllDirect", &in.catchAllDirect},
                                                   {"blockQuicForProxy", &in.blockQuicForProxy},
                                                   {"blockQuic", &out.blockQuic}};
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        bool known = key == "directDnsUrl";
        for (const auto& [name, target] : lists) known = known || key == name;
        for (const auto& [name, target] : flags) known = known || key == name;
        if (!known) return failure(QStringLiteral("unknown key \"%1\" in the routing input").arg(fromStd(key)));
    }
    for (const auto& [name, target] : lists) {
        auto value = json::optStringList(object, name);
        if (!value) return unexpected(value.error());
        if (*value) *target = **value;
    }
    for (const auto& [name, target] : flags) {
        auto value = json::optBool(object, name);
        if (!value) return unexpected(value.error());
        if (*value) *target = **value;
    }
    auto url = json::optString(object, "directDnsUrl");
    if (!url) return unexpected(url.error());
    in.directDnsUrl = url->value_or(QString());
    out.routing = in;
    return out;
}

// A start's network changes, left out: the tool only prints.
class NoNetworkChanges final : public VpnNetworkGuards {
public:
    QCoro::Task<> addHostRoutes(std::optional<NetworkAdapter>, QString, QList<NodeEndpoint>) override { co_return; }
    QCoro::Task<> applyDnsPolicy() override { co_return; }
    QCoro::Task<> removeHostRoutes() override { co_return; }
    QCoro::Task<> restoreDnsPolicy() override { co_return; }
};

// The two local ports handed out in order, so the printed configuration does not depend on what
// happens to be free.
LocalPortSteps fixedPorts() {
    auto next = std::make_shared<int>(kPingPort);
    LocalPortSteps steps;
    steps.pickFreeLocalPort = [next]() -> Expected<int> { return (*next)++; };
    steps.isLocalPortFree = [](int) -> Expected<bool> { return false; };
    steps.requestCorePorts = [](int) -> QCoro::Task<QList<int>> { co_return QList<int>{}; };
    steps.lastCorePortsError = [] { return std::optional<QString>(); };
    steps.pause = [](qint64) -> QCoro::Task<> { co_return; };
    return steps;
}

QCoro::Task<int> run(QString dbPath, qint64 entryId, StartInputs start) {
    AppDatabase db(dbPath);
    const auto found = co_await db.coreConfigDao().byId(entryId);
    if (!found) co_return fail(1, found.error());
    if (!*found) co_return fail(1, QStringLiteral("no entry %1").arg(entryId));
    const CoreConfigRow row = **found;
    if (coreConfigTypeFromValue(row.type) != CoreConfigType::outbound)
        co_return fail(1, QStringLiteral("entry %1 is not an outbound").arg(entryId));

    // The chooser keeps its ports in a store of its own: the preferences beside the database stay
    // as they are.
    QTemporaryDir scratch;
    if (!scratch.isValid()) co_return fail(2, QStringLiteral("no temporary folder"));
    KeyValueStore portStore(scratch.filePath(QStringLiteral("ports.json")));
    Preferences portPrefs(portStore);
    LocalCorePortChooser ports(portPrefs, fixedPorts());
    NoNetworkChanges guards;
    CoreRuntimeBuilder::Parts parts{&Preferences::instance(), &db, &OutboundAdapterBinding::instance(), &ports,
                                    &guards};
    parts.writeRunFiles = false;
    VpnNeighbours neighbours;
    neighbours.routingInput = [routing = start.routing](QStringList) -> QCoro::Task<std::optional<GeoConfigInput>> {
        co_return routing;
    };
    neighbours.processRules = [rules = start.processRules] { return rules; };
    neighbours.blockQuic = [blockQuic = start.blockQuic] { return blockQuic; };
    CoreRuntimeBuilder builder(parts, neighbours);

    PreparedCoreRun prepared;
    try {
        prepared = co_await builder.buildRuntimeConfig(row);
    } catch (const CoreConfigError& e) {
        co_return fail(1, e.message);
    } catch (const std::exception& e) {
        co_return fail(1, QString::fromUtf8(e.what()));
    }
    const auto request = CoreLaunchRequest::fromInvokeText(prepared.request);
    if (!request || !request->payload.xrayJson) co_return fail(1, QStringLiteral("the start request holds no configuration"));
    std::cout << request->payload.xrayJson->toStdString() << "\n";
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        usage();
        return 0;
    }
    if (args.size() < 2 || args.size() > 3) return usage();

    const QFileInfo db(args[0]);
    if (!db.isFile()) return fail(2, QStringLiteral("cannot open %1").arg(args[0]));
    bool ok = false;
    const qint64 entryId = args[1].toLongLong(&ok);
    if (!ok) return usage();

    StartInputs start;
    if (args.size() == 3) {
        QFile file(args[2]);
        if (!file.open(QIODevice::ReadOnly)) return fail(2, QStringLiteral("cannot open %1").arg(args[2]));
        auto parsed = parseJson(file.readAll());
        if (!parsed) return fail(1, QStringLiteral("the routing input is not JSON: ") + parsed.error());
        auto read = readStartInputs(*parsed);
        if (!read) return fail(1, read.error());
        start = std::move(*read);
    }

    AppPaths::setSupportDir(db.absolutePath());
    return QCoro::waitFor(run(db.absoluteFilePath(), entryId, std::move(start)));
}
