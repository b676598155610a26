#pragma once
// One proxy outbound as a flat record: protocol and credentials, transport, TLS or REALITY, mux and
// socket options. Stored entries and session outbounds are read through it, and the configuration
// builder writes outbounds from it. Keys the record does not model ride along in the outbound's
// and the stream's `extras`, so a read followed by a write keeps them.
#include "common/Expected.h"
#include "common/Json.h"
#include "core/config/ConfigEnums.h"
#include "core/config/XrayOutbound.h"
#include "storage/DbRecords.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace vornak {

class OutboundProfile {
public:
    // Outbound level.
    QString name = QStringLiteral("xray");
    XrayOutboundProtocol protocol = XrayOutboundProtocol::vless;
    QString tag = QStringLiteral("proxy");
    Json outboundExtras = Json::object();
    QString address;
    QString port;

    // Credentials.
    QString id;
    QString encryption = QStringLiteral("none");
    QString flow;
    QString reverseTag;
    QString vmessId;
    QString vmessSecurity = QStringLiteral("auto");
    ShadowsocksMethod ssMethod = ShadowsocksMethod::none;
    QString ssPassword;
    std::optional<bool> ssUot;
    std::optional<qint64> ssUotVersion;
    QString trojanPassword;
    QString socksUser;
    QString socksPass;
    QString httpUser;
    QString httpPass;
    std::vector<std::pair<QString, QString>> httpHeaders;

    // Stream.
    StreamSettingsNetwork network = StreamSettingsNetwork::raw;
    StreamSettingsSecurity security = StreamSettingsSecurity::none;
    Json streamExtras = Json::object();
    Json finalmask = Json::object();
    RawHeaderType rawHeaderType = RawHeaderType::none;
    QStringList rawPaths;
    QStringList rawHosts;
    QString xhttpHost;
    QString xhttpPath;
    QString xhttpMode = QStringLiteral("auto");
    Json xhttpExtra = Json::object();
    QString grpcAuthority;
    QString grpcServiceName;
    bool grpcMultiMode = false;
    QString wsPath;
    QString wsHost;
    QString httpupgradeHost;
    QString httpupgradePath;
    QString hysteriaAuth;

    // TLS and REALITY.
    QString serverName;
    std::vector<StreamSettingsSecurityALPN> alpn;  // ordered, no duplicates
    QString fingerprint;
    QString pinnedPeerCertSha256;
    QString verifyPeerCertByName;
    QString echConfigList;
    QString realityKey;
    QString shortId;
    QString mldsa65Verify;
    QString spiderX;

    // Mux.
    bool muxEnabled = false;
    std::optional<qint64> muxConcurrency;
    std::optional<qint64> muxXudpConcurrency;
    QString muxXudpProxyUDP443 = QStringLiteral("reject");

    // Socket options.
    std::optional<Json> tcpFastOpen;  // a flag or a number
    bool v6only = false;
    QString dialerProxy;
    QString interfaceName;  // "interface"
    bool tcpMptcp = false;
    std::optional<qint64> tcpKeepAliveIdle;
    std::optional<qint64> tcpKeepAliveInterval;
    std::optional<qint64> tcpUserTimeout;
    QString domainStrategy;
    bool happyEyeballs = false;
    bool prioritizeIPv6 = false;
    QString tryDelayMs = QStringLiteral("0");
    QString interleave = QStringLiteral("1");
    QString maxConcurrentTry = QStringLiteral("4");

    // Fills the profile from a stored entry. False: the row cannot be used (no data, no
    // outbounds, a rejected outbound). An error: the data is not base64 of a UTF-8 JSON object
    // that fits the configuration model, or a settings value has the wrong JSON type. With
    // `usePickedSni`, a REALITY entry takes the SNI name currently picked for its tag.
    Expected<bool> loadFromRow(const CoreConfigRow& row, bool usePickedSni = true);
    // False rejects the entry (the profile may then be partly filled and is to be dropped); an
    // error is a settings value of the wrong JSON type.
    Expected<bool> fillFromOutbound(const XrayOutbound& outbound);
    // A non-empty name replaces the server name of a REALITY profile; nothing else changes.
    void applySniName(const std::optional<QString>& name);
    // The route key of the entry: the server name, else the address; trimmed, lower case.
    QString hostKey() const;
    // The first non-empty of the outbound's name, tag and protocol; else the empty text.
    static QString pickName(const XrayOutbound& outbound);

    XrayOutbound toOutbound() const;

private:
    bool readMux(const XrayOutbound& outbound);
    Expected<bool> fillStream(const StreamSettings& stream);
    Json settingsJson() const;
    Json typedStreamJson() const;
    StreamSettings buildStream() const;
};

// The network member named by a stream "network" text (aliases first), or none.
std::optional<StreamSettingsNetwork> streamNetworkFromName(const QString& text);
// The Shadowsocks method named by a "method" text (aliases first), or none.
std::optional<ShadowsocksMethod> shadowsocksMethodFromName(const QString& text);

}  // namespace vornak
