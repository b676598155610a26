/*
 * Models the configuration as plain structs of optional members, so that an absent key stays
 * distinct from false, 0, an empty text or an empty list. Apart from the statistics marker, each
 * struct passes itself to JsonRecord and supplies a table() that ties its members to JSON keys. A
 * new key therefore needs both a member here and an entry in that table. Nested records are held
 * by value inside optionals, so a struct must be defined before the one that contains it.
 * Comparison is memberwise, and an absent value differs from a present default.
 */
#pragma once
// The whole core configuration: the root record and its sections. Sections keep only the keys they
// model (unknown keys of the root and of the sections are dropped); outbounds keep theirs.
#include "core/config/XrayOutbound.h"

namespace vornak {

// Members cannot carry the dotted key names, so the table links the two. All three are texts, so a
// caller that holds a number for xrayTunFd must format it first.
struct XrayEnv : JsonRecord<XrayEnv> {
    std::optional<QString> xrayLocationAsset;  // "xray.location.asset"
    std::optional<QString> xrayLocationCert;   // "xray.location.cert"
    std::optional<QString> xrayTunFd;          // "xray.tun.fd"
    static const schema::Table<XrayEnv>& table();
    bool operator==(const XrayEnv&) const = default;
};

// Here loglevel and maskAddress accept any text; the record holds no list of allowed values, so
// choosing one the core knows is up to whoever fills it.
struct XrayLog : JsonRecord<XrayLog> {
    std::optional<QString> access;
    std::optional<QString> error;
    std::optional<QString> loglevel;
    std::optional<bool> dnsLog;
    std::optional<QString> maskAddress;
    static const schema::Table<XrayLog>& table();
    bool operator==(const XrayLog&) const = default;
};

// Six of these members recur in XrayDns. The two sets are independent: setting one on the whole
// section does not fill it in for a server, which keeps its own value absent.
struct XrayDnsServer : JsonRecord<XrayDnsServer> {
    std::optional<QString> address;
    std::optional<QString> clientIp;
    // A number, unlike the ports of routing rules and inbounds, so it cannot hold a range such as
    // "1000-2000".
    std::optional<qint64> port;
    std::optional<bool> skipFallback;
    std::optional<QStringList> domains;
    std::optional<QStringList> expectedIPs;
    std::optional<QStringList> unexpectedIPs;
    std::optional<QString> queryStrategy;
    std::optional<QString> tag;
    std::optional<qint64> timeoutMs;
    std::optional<bool> disableCache;
    std::optional<bool> serveStale;
    std::optional<qint64> serveExpiredTTL;
    std::optional<bool> finalQuery;
    static const schema::Table<XrayDnsServer>& table();
    bool operator==(const XrayDnsServer&) const = default;
};

struct XrayDns : JsonRecord<XrayDns> {
    std::optional<OrderedMap<QStringList>> hosts;
    std::optional<std::vector<XrayDnsServer>> servers;
    std::optional<QString> clientIp;
    std::optional<QString> tag;
    std::optional<QString> queryStrategy;
    std::optional<bool> disableCache;
    std::optional<bool> serveStale;
    std::optional<qint64> serveExpiredTTL;
    std::optional<bool> disableFallback;
    std::optional<bool> disableFallbackIfMatch;
    std::optional<bool> enableParallelQuery;
    std::optional<bool> useSystemHosts;
    static const schema::Table<XrayDns>& table();
    bool operator==(const XrayDns&) const = default;
};

// Port and network conditions are texts in the core's rule syntax ("53", "1000-2000", "tcp,udp"); a
// port given as a whole number reads as its text.
struct XrayRoutingRule : JsonRecord<XrayRoutingRule> {
    std::optional<QStringList> domain;
    std::optional<QStringList> ip;
    std::optional<QString> port;
    std::optional<QString> sourcePort;
    std::optional<QString> localPort;
    std::optional<QString> network;
    std::optional<QStringList> sourceIP;
    std::optional<QStringList> localIP;
    std::optional<QStringList> user;
    std::optional<QStringList> inboundTag;
    std::optional<QStringList> protocol;
    std::optional<OrderedMap<QString>> attrs;
    std::optional<QStringList> process;
    // Tags are plain texts that refer to other parts of the configuration. Nothing in the record
    // resolves them, so renaming an outbound or a balancer means changing the rules that name it
    // too.
    std::optional<QString> outboundTag;
    std::optional<QString> balancerTag;
    std::optional<QString> ruleTag;
    static const schema::Table<XrayRoutingRule>& table();
    bool operator==(const XrayRoutingRule&) const = default;
};

struct XrayBalancerStrategy : JsonRecord<XrayBalancerStrategy> {
    std::optional<QString> type;
    std::optional<Json> settings;  // raw object: the strategy's own settings are not modelled
    static const schema::Table<XrayBalancerStrategy>& table();
    bool operator==(const XrayBalancerStrategy&) const = default;
};

// A routing rule reaches a balancer through its tag; the balancer in turn refers to outbounds by
// text, not by pointer or index, so reordering the outbounds does not disturb it.
struct XrayBalancer : JsonRecord<XrayBalancer> {
    std::optional<QString> tag;
    std::optional<QStringList> selector;
    std::optional<QString> fallbackTag;
    std::optional<XrayBalancerStrategy> strategy;
    static const schema::Table<XrayBalancer>& table();
    bool operator==(const XrayBalancer&) const = default;
};

struct XrayRouting : JsonRecord<XrayRouting> {
    std::optional<QString> domainStrategy;
    std::optional<std::vector<XrayRoutingRule>> rules;
    std::optional<std::vector<XrayBalancer>> balancers;
    static const schema::Table<XrayRouting>& table();
    bool operator==(const XrayRouting&) const = default;
};

// The flags have three states: absent leaves the choice to the core, while false is an explicit
// value that gets written. Turning a flag off and clearing it are different edits.
struct XrayPolicyLevel : JsonRecord<XrayPolicyLevel> {
    std::optional<qint64> handshake;
    std::optional<qint64> connIdle;
    std::optional<qint64> uplinkOnly;
    std::optional<qint64> downlinkOnly;
    std::optional<bool> statsUserUplink;
    std::optional<bool> statsUserDownlink;
    std::optional<bool> statsUserOnline;
    std::optional<qint64> bufferSize;
    static const schema::Table<XrayPolicyLevel>& table();
    bool operator==(const XrayPolicyLevel&) const = default;
};

struct XrayPolicySystem : JsonRecord<XrayPolicySystem> {
    std::optional<bool> statsInboundUplink;
    std::optional<bool> statsInboundDownlink;
    std::optional<bool> statsOutboundUplink;
    std::optional<bool> statsOutboundDownlink;
    static const schema::Table<XrayPolicySystem>& table();
    bool operator==(const XrayPolicySystem&) const = default;
};

struct XrayPolicy : JsonRecord<XrayPolicy> {
    std::optional<OrderedMap<XrayPolicyLevel>> levels;  // keyed by the level number as text
    std::optional<XrayPolicySystem> system;
    static const schema::Table<XrayPolicy>& table();
    bool operator==(const XrayPolicy&) const = default;
};

// Statistics on: only the presence counts; written as an empty object.
struct XrayStats {
    // Stands in for a table(), as the type has no keys to map.
    static constexpr bool isMarker = true;
    // With no data members any two markers are equal, so comparing two optional markers comes down
    // to whether both are present or both absent.
    bool operator==(const XrayStats&) const = default;
};

struct XrayMetrics : JsonRecord<XrayMetrics> {
    std::optional<QString> listen;
    static const schema::Table<XrayMetrics>& table();
    bool operator==(const XrayMetrics&) const = default;
};

struct XrayFakeDnsPool : JsonRecord<XrayFakeDnsPool> {
    std::optional<QString> ipPool;
    std::optional<qint64> poolSize;
    static const schema::Table<XrayFakeDnsPool>& table();
    bool operator==(const XrayFakeDnsPool&) const = default;
};

// Durations stay texts in the core's duration syntax; they are not parsed here.
struct XrayObservatoryPingConfig : JsonRecord<XrayObservatoryPingConfig> {
    std::optional<QString> destination;
    std::optional<QString> connectivity;
    std::optional<QString> interval;
    // A whole number, while the interval and the timeout beside it are texts.
    std::optional<qint64> sampling;
    std::optional<QString> timeout;
    std::optional<QString> httpMethod;
    static const schema::Table<XrayObservatoryPingConfig>& table();
    bool operator==(const XrayObservatoryPingConfig&) const = default;
};

struct XrayBurstObservatory : JsonRecord<XrayBurstObservatory> {
    std::optional<QStringList> subjectSelector;
    std::optional<XrayObservatoryPingConfig> pingConfig;
    static const schema::Table<XrayBurstObservatory>& table();
    bool operator==(const XrayBurstObservatory&) const = default;
};

struct InboundSniffing : JsonRecord<InboundSniffing> {
    std::optional<bool> enabled;
    std::optional<bool> routeOnly;
    std::optional<QStringList> destOverride;
    std::optional<QStringList> domainsExcluded;
    std::optional<QStringList> ipsExcluded;
    std::optional<bool> metadataOnly;
    static const schema::Table<InboundSniffing>& table();
    bool operator==(const InboundSniffing&) const = default;
};

struct XrayInbound : JsonRecord<XrayInbound> {
    std::optional<QString> listen;
    std::optional<QString> port;  // a port or a range, as text (a whole number reads as its text)
    std::optional<QString> protocol;
    // Its keys vary with the protocol, so they are neither checked nor dropped here; code that
    // changes the protocol has to replace this object to match.
    std::optional<Json> settings;  // raw object
    std::optional<QString> tag;
    std::optional<InboundSniffing> sniffing;
    static const schema::Table<XrayInbound>& table();
    bool operator==(const XrayInbound&) const = default;
};

// The order of rules, inbounds and outbounds is part of the value: two configurations with the
// same elements in another order compare unequal.
struct XrayConfig : JsonRecord<XrayConfig> {
    std::optional<QString> name;
    std::optional<XrayEnv> env;
    std::optional<XrayLog> log;
    std::optional<XrayDns> dns;
    std::optional<XrayRouting> routing;
    std::optional<std::vector<XrayInbound>> inbounds;
    // Each outbound read here keeps the object it came from (its extras) and is written merged.
    std::optional<std::vector<XrayOutbound>> outbounds;
    std::optional<XrayPolicy> policy;
    std::optional<XrayStats> stats;
    std::optional<XrayMetrics> metrics;
    // A list even for a single pool, and present but empty is not the same as absent.
    std::optional<std::vector<XrayFakeDnsPool>> fakeDns;
    std::optional<XrayBurstObservatory> burstObservatory;
    static const schema::Table<XrayConfig>& table();
    // The comparison reaches the extras of each outbound, so two configurations with equal typed
    // values still differ when an outbound was read with different unknown keys.
    bool operator==(const XrayConfig&) const = default;
};

}  // namespace vornak
