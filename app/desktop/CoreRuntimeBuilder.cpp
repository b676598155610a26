#include "desktop/CoreRuntimeBuilder.h"

#include "backend/AppBuildConfig.h"
#include "core/bridge/LibXrayPayloads.h"
#include "core/bridge/LibXrayRequest.h"
#include "core/builder/CoreConfigDraft.h"
#include "core/builder/CountryBalancer.h"
#include "core/builder/XrayConfigWriter.h"
#include "desktop/LocalCorePorts.h"
#include "desktop/PhysicalAdapterChoice.h"
#include "desktop/RunFiles.h"
#include "desktop/RunFolder.h"
#include "desktop/RuntimePreparationSteps.h"
#include "servers/EntryLabels.h"
#include "storage/AppDatabase.h"
#include "storage/Preferences.h"

#include <QElapsedTimer>

namespace vornak {

namespace {

[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// The port text of an outbound as a number; 443 when it is empty or not a number.
int portOf(const OutboundProfile& profile) {
    bool ok = false;
    const int port = profile.port.trimmed().toInt(&ok);
    return ok ? port : 443;
}

CoreTunInput tunInputOf(const TunSettings& tun) {
    CoreTunInput in;
    in.tunDnsIPv4 = tun.tunDnsIPv4;
    in.tunDnsIPv6 = tun.tunDnsIPv6;
    in.enableIPv6 = tun.enableIPv6;
    in.metricsEnabled = tun.metricsEnabled;
    if (tun.autoOutboundsInterface != QLatin1String("auto")) in.autoOutboundsInterface = tun.autoOutboundsInterface;
    return in;
}

// Tells the stretches of one preparation to the parts' observer, each ending where the next begins.
class Stretches {
public:
    explicit Stretches(const std::function<void(const char*, qint64)>& observer) : observer_(observer) {
        if (observer_) timer_.start();
    }
    void end(const char* stretch) {
        if (!observer_) return;
        observer_(stretch, timer_.nsecsElapsed());
        timer_.restart();
    }

private:
    const std::function<void(const char*, qint64)>& observer_;
    QElapsedTimer timer_;
};

// Through a temporary file and a rename: the elevated core never reads half a configuration.
void writeXrayConfigFile(const QString& path, const QByteArray& text) {
    if (const Status written = writeFileAtomically(path, text); !written) fail(written.error());
}

}  // namespace

CoreRuntimeBuilder& CoreRuntimeBuilder::instance() {
    static CoreRuntimeBuilder builder(Parts{&Preferences::instance(), &AppDatabase::instance(),
                                            &OutboundAdapterBinding::instance(), &LocalCorePortChooser::instance(),
                                            &SystemNetworkGuards::instance()});
    return builder;
}

CoreRuntimeBuilder::CoreRuntimeBuilder(Parts parts, VpnNeighbours neighbours)
    : parts_(parts), neighbours_(std::move(neighbours)) {}

QCoro::Task<PreparedCoreRun> CoreRuntimeBuilder::buildRuntimeConfig(CoreConfigRow row) {
    Stretches stretches(parts_.timed);
    if (parts_.writeRunFiles) {
        if (const auto folder = RunFolder::prepare(); !folder) fail(folder.error());
        // The elevated core loads its data files only from where the user cannot change them.
        if (const Status staged = RunFolder::stageCoreData(); !staged) fail(staged.error());
    }
    const auto runFolder = RunFolder::path();
    const auto dataFolder = RunFolder::coreDataFolder();
    if (!runFolder || !dataFolder) fail(QStringLiteral("the application support folder is not known"));
    const std::optional<CoreFilePaths> paths = CoreFilePaths{*runFolder, *dataFolder};
    stretches.end("run folder");

    TunSettings tun;
    if (const Status loaded = tun.load(*parts_.prefs); !loaded) fail(loaded.error());
    const std::optional<OutboundAdapterChoice> adapter =
        parts_.adapters->selectOutboundAdapter(tun.autoOutboundsInterface);

    auto grouping = loadBalancerGroup(row, *parts_.prefs, *parts_.db, neighbours_.throttledTags);
    const std::optional<BalancerGroup> group = co_await grouping;

    // Every profile of the start, members first and the anchor last; the anchor runs the group's
    // primary row a second time, as the last resort behind the members.
    std::vector<OutboundProfile> all;
    std::vector<std::pair<QString, CoreConfigRow>> snapshot;
    if (!group) {
        OutboundProfile single = outboundEntryOfRow(row);
        single.tag = QStringLiteral("proxy");
        all.push_back(std::move(single));
        snapshot.emplace_back(QStringLiteral("proxy"), row);
    } else {
        for (qsizetype i = 0; i < group->members.size(); ++i) {
            all.push_back(outboundEntryOfRow(group->members[i]));
            snapshot.emplace_back(QStringLiteral("proxy-%1").arg(i), group->members[i]);
        }
        all.push_back(outboundEntryOfRow(group->primary));
        snapshot.emplace_back(QStringLiteral("anchorProxy"), group->primary);
    }
    if (parts_.writeRunFiles) writeMembersSnapshot(snapshot);
    forceCoreDnsForDomainProfiles(all, tun);

    QStringList hosts;
    QList<NodeEndpoint> endpoints;
    for (const OutboundProfile& p : all) {
        hosts << p.address;
        endpoints << NodeEndpoint{p.address, portOf(p)};
    }
    for (const OutboundProfile& p : all)
        for (const StorageEndpoint& e : storageEndpointsOf(p)) {
            hosts << e.host;
            endpoints << NodeEndpoint{e.host, e.port};
        }
    const QStringList nodeHosts = uplinkDomainsToFullEntries(hosts);
    stretches.end("entries");

    auto routing = neighbours_.routingInput(nodeHosts);
    std::optional<GeoConfigInput> routingInput;
    try {
        routingInput = co_await routing;
    } catch (...) {
        // The routing policy logs its own failures; all traffic then goes through the tunnel.
    }
    QStringList processRules;
    try {
        processRules = neighbours_.processRules();
    } catch (...) {
    }
    bool blockQuic = true;
    try {
        blockQuic = neighbours_.blockQuic();
    } catch (...) {
    }
    stretches.end("routing");

    const auto settings = XraySettings::load(*parts_.prefs);
    if (!settings) fail(settings.error());
    setLastConfigCatchAllDirect(routingInput && routingInput->catchAllDirect);
    DraftInputs inputs;
    inputs.paths = *paths;
    inputs.dnsServer = tun.tunDnsIPv4;
    inputs.ipv6Block = !tun.enableIPv6;
    inputs.blockQuic = blockQuic;
    inputs.routingInput = routingInput;
    inputs.processRules = processRules;
    inputs.nodeHosts = nodeHosts;
    inputs.ownDomains = appBuildConfig().ownApiDomains;
    CoreConfigDraft draft = buildDraft(*settings, inputs);
    stretches.end("draft");

    auto choosing = parts_.ports->chooseLocalCorePorts(draft.inbounds.usedPorts());
    std::optional<LocalCorePorts> ports = co_await choosing;
    if (!ports) throw CoreConfigError::of(CoreConfigErrorKind::localPortsFailed);
    stretches.end("ports");

    if (!group) {
        draft.outbounds.profiles.push_back(all.front());
    } else {
        BalancerMembers members;
        for (qsizetype i = 0; i < group->members.size(); ++i) {
            const CoreConfigRow& member = group->members[i];
            members.members.push_back({all[size_t(i)], member.name, group->throttledIds.contains(member.id)});
        }
        members.reserveCount = group->reserveCount;
        members.anchor = all.back();
        members.anchorName = group->primary.name;
        setUpCountryBalancer(draft, members);
    }
    stretches.end("configuration");

    auto routes = parts_.guards->addHostRoutes(adapter ? std::optional<NetworkAdapter>(adapter->adapter) : std::nullopt,
                                               tun.tunDnsIPv4, endpoints);
    co_await routes;
    stretches.end("host routes");
    auto dns = parts_.guards->applyDnsPolicy();
    co_await dns;
    stretches.end("DNS policy");

    CorePortsInput portsInput{ports->pingPort, ports->metricsPort, ports->pingAuth};
    auto config = finishCoreConfig(draft, tunInputOf(tun), portsInput);
    if (!config) throw config.error();
    ports->metricsPort = portsInput.metricsPort;

    const QByteArray json = writeXrayConfigJson(std::move(*config), *paths);
    stretches.end("configuration");
    if (parts_.writeRunFiles) {
        writeXrayConfigFile(paths->xrayConfigPath(), json);
        clearCoreLogs();
    }
    stretches.end("files");

    RunXrayPayload payload;
    payload.xrayJson = QString::fromUtf8(json);
    PreparedCoreRun prepared;
    prepared.mode = CoreRunMode::tun;
    prepared.tunSettings = tun;
    prepared.ports = *ports;
    prepared.request = QString::fromStdString(LibXrayRequest::make(LibXrayMethod::runXray, payload.toJson()).toText());
    stretches.end("request");
    co_return prepared;
}

}  // namespace vornak
