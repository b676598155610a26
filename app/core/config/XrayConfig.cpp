/*
 * Maps each section of the core configuration to its JSON keys, so that one list of fields per
 * record serves both reading and writing. A read starts at the root table and descends through
 * members that are records, lists or maps of records with tables of their own; a write follows the
 * same tables back. Each table is a function-local static: it is built on the first call, and
 * later calls return a reference to the same object. The root's outbounds are the exception to the
 * plain fields, as their reader and writer are spelled out to carry keys that have no member.
 */
#include "core/config/XrayConfig.h"

#include "core/config/XrayJsonMerge.h"

namespace vornak {

using namespace schema;

// The result refers to a static that lives until the program ends, so callers may keep the
// reference. The same holds for the other tables here.
const Table<XrayEnv>& XrayEnv::table() {
    using R = XrayEnv;
    // The dots belong to the key names: these are three flat keys of the env object, not paths
    // into nested objects.
    static const Table<R> t{field("xray.location.asset", &R::xrayLocationAsset),
                            field("xray.location.cert", &R::xrayLocationCert), field("xray.tun.fd", &R::xrayTunFd)};
    return t;
}

const Table<XrayLog>& XrayLog::table() {
    using R = XrayLog;
    static const Table<R> t{field("access", &R::access), field("error", &R::error), field("loglevel", &R::loglevel),
                            field("dnsLog", &R::dnsLog), field("maskAddress", &R::maskAddress)};
    return t;
}

const Table<XrayDnsServer>& XrayDnsServer::table() {
    using R = XrayDnsServer;
    // The port, the timeout and the expiry are whole numbers and follow Kind<qint64>::read: 53.9
    // is cut to 53, while the text "53" is refused.
    static const Table<R> t{field("address", &R::address),
                            field("clientIp", &R::clientIp),
                            field("port", &R::port),
                            field("skipFallback", &R::skipFallback),
                            field("domains", &R::domains),
                            field("expectedIPs", &R::expectedIPs),
                            field("unexpectedIPs", &R::unexpectedIPs),
                            field("queryStrategy", &R::queryStrategy),
                            field("tag", &R::tag),
                            field("timeoutMs", &R::timeoutMs),
                            field("disableCache", &R::disableCache),
                            field("serveStale", &R::serveStale),
                            field("serveExpiredTTL", &R::serveExpiredTTL),
                            field("finalQuery", &R::finalQuery)};
    return t;
}

const Table<XrayDns>& XrayDns::table() {
    using R = XrayDns;
    // Two members nest: hosts maps names found in the data to lists of texts, and servers is a
    // list whose elements are described by XrayDnsServer::table().
    static const Table<R> t{field("hosts", &R::hosts),
                            field("servers", &R::servers),
                            field("clientIp", &R::clientIp),
                            field("tag", &R::tag),
                            field("queryStrategy", &R::queryStrategy),
                            field("disableCache", &R::disableCache),
                            field("serveStale", &R::serveStale),
                            field("serveExpiredTTL", &R::serveExpiredTTL),
                            field("disableFallback", &R::disableFallback),
                            field("disableFallbackIfMatch", &R::disableFallbackIfMatch),
                            field("enableParallelQuery", &R::enableParallelQuery),
                            field("useSystemHosts", &R::useSystemHosts)};
    return t;
}

const Table<XrayRoutingRule>& XrayRoutingRule::table() {
    using R = XrayRoutingRule;
    // The three port keys need portTextField because their members are texts while the input may
    // hold a number: 53 is kept as "53", and "1000-2000" stays as it is. A plain text field would
    // not state that conversion.
    static const Table<R> t{field("domain", &R::domain),         field("ip", &R::ip),
                            portTextField("port", &R::port), portTextField("sourcePort", &R::sourcePort),
                            portTextField("localPort", &R::localPort), field("network", &R::network),
                            field("sourceIP", &R::sourceIP),     field("localIP", &R::localIP),
                            field("user", &R::user),             field("inboundTag", &R::inboundTag),
                            field("protocol", &R::protocol),     field("attrs", &R::attrs),
                            field("process", &R::process),       field("outboundTag", &R::outboundTag),
                            field("balancerTag", &R::balancerTag), field("ruleTag", &R::ruleTag)};
    return t;
}

const Table<XrayBalancerStrategy>& XrayBalancerStrategy::table() {
    using R = XrayBalancerStrategy;
    // Keys inside settings survive because the value is held as raw JSON; an unknown key beside
    // type and settings has no member to go to and is dropped.
    static const Table<R> t{field("type", &R::type), field("settings", &R::settings)};
    return t;
}

const Table<XrayBalancer>& XrayBalancer::table() {
    using R = XrayBalancer;
    static const Table<R> t{field("tag", &R::tag), field("selector", &R::selector), field("fallbackTag", &R::fallbackTag),
                            field("strategy", &R::strategy)};
    return t;
}

const Table<XrayRouting>& XrayRouting::table() {
    using R = XrayRouting;
    // Rules are held in a vector because their order carries meaning: the core applies the first
    // rule that matches, so a read and a write must not reorder them.
    static const Table<R> t{field("domainStrategy", &R::domainStrategy), field("rules", &R::rules),
                            field("balancers", &R::balancers)};
    return t;
}

const Table<XrayPolicyLevel>& XrayPolicyLevel::table() {
    using R = XrayPolicyLevel;
    static const Table<R> t{field("handshake", &R::handshake),
                            field("connIdle", &R::connIdle),
                            field("uplinkOnly", &R::uplinkOnly),
                            field("downlinkOnly", &R::downlinkOnly),
                            field("statsUserUplink", &R::statsUserUplink),
                            field("statsUserDownlink", &R::statsUserDownlink),
                            field("statsUserOnline", &R::statsUserOnline),
                            field("bufferSize", &R::bufferSize)};
    return t;
}

const Table<XrayPolicySystem>& XrayPolicySystem::table() {
    using R = XrayPolicySystem;
    static const Table<R> t{field("statsInboundUplink", &R::statsInboundUplink),
                            field("statsInboundDownlink", &R::statsInboundDownlink),
                            field("statsOutboundUplink", &R::statsOutboundUplink),
                            field("statsOutboundDownlink", &R::statsOutboundDownlink)};
    return t;
}

const Table<XrayPolicy>& XrayPolicy::table() {
    using R = XrayPolicy;
    // The keys under levels are data rather than names known to the schema. In {"0": {...}, "8":
    // {...}} both "0" and "8" are kept as map keys, and each value is described by
    // XrayPolicyLevel::table().
    static const Table<R> t{field("levels", &R::levels), field("system", &R::system)};
    return t;
}

const Table<XrayMetrics>& XrayMetrics::table() {
    static const Table<XrayMetrics> t{field("listen", &XrayMetrics::listen)};
    return t;
}

const Table<XrayFakeDnsPool>& XrayFakeDnsPool::table() {
    using R = XrayFakeDnsPool;
    static const Table<R> t{field("ipPool", &R::ipPool), field("poolSize", &R::poolSize)};
    return t;
}

const Table<XrayObservatoryPingConfig>& XrayObservatoryPingConfig::table() {
    using R = XrayObservatoryPingConfig;
    // Only sampling is a number. The interval and the timeout pass through as texts, so "1m" is
    // written back as "1m".
    static const Table<R> t{field("destination", &R::destination), field("connectivity", &R::connectivity),
                            field("interval", &R::interval),       field("sampling", &R::sampling),
                            field("timeout", &R::timeout),         field("httpMethod", &R::httpMethod)};
    return t;
}

const Table<XrayBurstObservatory>& XrayBurstObservatory::table() {
    using R = XrayBurstObservatory;
    static const Table<R> t{field("subjectSelector", &R::subjectSelector), field("pingConfig", &R::pingConfig)};
    return t;
}

const Table<InboundSniffing>& InboundSniffing::table() {
    using R = InboundSniffing;
    static const Table<R> t{field("enabled", &R::enabled),           field("routeOnly", &R::routeOnly),
                            field("destOverride", &R::destOverride), field("domainsExcluded", &R::domainsExcluded),
                            field("ipsExcluded", &R::ipsExcluded),   field("metadataOnly", &R::metadataOnly)};
    return t;
}

const Table<XrayInbound>& XrayInbound::table() {
    using R = XrayInbound;
    // The shape of settings depends on the protocol, so it is carried as raw JSON, while sniffing
    // is a typed record and loses the keys it does not model.
    static const Table<R> t{field("listen", &R::listen),     portTextField("port", &R::port),
                            field("protocol", &R::protocol), field("settings", &R::settings),
                            field("tag", &R::tag),           field("sniffing", &R::sniffing)};
    return t;
}

const Table<XrayConfig>& XrayConfig::table() {
    using R = XrayConfig;
    // Each entry pairs a key with a member; a member left out of this list would still be compared
    // by operator== but would have no part in JSON.
    static const Table<R> t{
        field("name", &R::name),
        field("env", &R::env),
        field("log", &R::log),
        field("dns", &R::dns),
        field("routing", &R::routing),
        field("inbounds", &R::inbounds),
        // Outbounds read from a configuration keep their unknown keys; they are written merged.
        Field<R>{"outbounds",
                 [](R& r, const Json& v, const Path& p) {
                     // The typed read comes first and checks the value; a mismatch throws before
                     // any extras are copied or the record is touched.
                     std::vector<XrayOutbound> list = Kind<std::vector<XrayOutbound>>::read(v, p);
                     // Index i pairs a record with its source object, which relies on the typed
                     // list having one entry per array element in the same order. For {"tag": "a",
                     // "foo": 1} the record gets the tag and extras hold both keys, so "foo" can
                     // be written again.
                     for (size_t i = 0; i < list.size(); ++i) list[i].extras = nonEmptyMapCopy(v[i]);
                     // Assigned only once the whole list is complete, so a failure at a later
                     // element leaves r.outbounds as it was.
                     r.outbounds = std::move(list);
                 },
                 [](const R& r, Json& out) {
                     // An absent list writes no key at all, whereas a list that is present but
                     // empty is written as [].
                     if (!r.outbounds) return;
                     Json list = Json::array();
                     // A plain toJson() here would lose the unknown keys gathered by the reader
                     // above.
                     for (const XrayOutbound& o : *r.outbounds) list.push_back(o.toJsonWithExtras());
                     out["outbounds"] = std::move(list);
                 }},
        field("policy", &R::policy),
        field("stats", &R::stats),
        field("metrics", &R::metrics),
        field("fakeDns", &R::fakeDns),
        field("burstObservatory", &R::burstObservatory)};
    return t;
}

}  // namespace vornak
