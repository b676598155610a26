/*
 * Turns a stored outbound into flat profile fields and builds an outbound from those fields again.
 * Reading runs from loadFromRow through fillFromOutbound to fillStream, where true means the
 * fields are filled, false means the entry is not usable as a profile, and an error means the JSON
 * could not be read. Writing runs from toOutbound through settingsJson and buildStream, which lays
 * the typed fields over the stream JSON kept from reading. The fill steps do not reset the object
 * first, so fields missing from the input mostly keep the value they had, and a false or failed
 * read can leave it partly filled.
 */
#include "core/profile/OutboundProfile.h"

#include "core/config/OutboundEntryChecks.h"
#include "core/config/StoredConfigRecords.h"
#include "core/config/XrayConfig.h"
#include "core/config/XrayJsonMerge.h"
#include "core/profile/PickedSniLookup.h"

namespace vornak {

namespace {

// Text fields are taken only from non-empty texts.
void takeText(QString& target, const std::optional<QString>& value) {
    // An absent or empty input leaves the target as it was, so a default survives and input can
    // never blank a field.
    if (value && !value->isEmpty()) target = *value;
}

bool isNonEmptyObject(const std::optional<Json>& value) { return value && value->is_object() && !value->empty(); }

// Text that is not entirely a number gives nothing instead of 0: "443" yields 443, while "" and
// "12a" yield no value.
std::optional<qint64> integerOf(const QString& text) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// Counterpart of takeText for writing: an empty field becomes an absent value, not an empty string
// in the model.
std::optional<QString> nonEmpty(const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); }

// A value known to the enum is returned in its wire spelling, whatever case it came in. An unknown
// one is returned untouched, original case included, so it still survives reading and writing.
template <typename E>
QString knownValueOrAsGiven(const QString& text) {
    if (auto member = enumFromWireValue<E>(text.toLower())) return wireValue(*member);
    return text;
}

}  // namespace

// Maps alternative transport names onto the enum, ignoring case: "WebSocket" becomes "websocket"
// and then ws. Names outside the alias list must match a wire value; otherwise nothing is returned
// and fillStream rejects the stream.
std::optional<StreamSettingsNetwork> streamNetworkFromName(const QString& text) {
    const QString t = text.toLower();
    if (t == QLatin1String("tcp")) return StreamSettingsNetwork::raw;
    if (t == QLatin1String("mkcp")) return StreamSettingsNetwork::kcp;
    if (t == QLatin1String("gun")) return StreamSettingsNetwork::grpc;
    if (t == QLatin1String("splithttp")) return StreamSettingsNetwork::xhttp;
    if (t == QLatin1String("websocket")) return StreamSettingsNetwork::ws;
    return enumFromWireValue<StreamSettingsNetwork>(t);
}

// Underscores are folded into dashes before comparing, so "AEAD_AES_128_GCM" becomes
// "aead-aes-128-gcm" and gives aes128gcm. The final enum lookup sees the folded text too, not the
// original.
std::optional<ShadowsocksMethod> shadowsocksMethodFromName(const QString& text) {
    const QString t = text.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (t == QLatin1String("aead-aes-128-gcm")) return ShadowsocksMethod::aes128gcm;
    if (t == QLatin1String("aead-aes-256-gcm")) return ShadowsocksMethod::aes256gcm;
    if (t == QLatin1String("aead-chacha20-poly1305") || t == QLatin1String("chacha20-ietf-poly1305"))
        return ShadowsocksMethod::chacha20poly1305;
    if (t == QLatin1String("xchacha20-ietf-poly1305")) return ShadowsocksMethod::xchacha20poly1305;
    if (t == QLatin1String("plain")) return ShadowsocksMethod::none;
    return enumFromWireValue<ShadowsocksMethod>(t);
}

// The first non-empty text wins, in the order name, tag, protocol. The result is empty only when
// all three are missing or empty.
QString OutboundProfile::pickName(const XrayOutbound& outbound) {
    for (const auto* candidate : {&outbound.name, &outbound.tag, &outbound.protocol})
        if (*candidate && !(*candidate)->isEmpty()) return **candidate;
    return {};
}

// The server name takes precedence over the address. Both are trimmed before use, so a server name
// of only blanks counts as missing: with address " Example.com " the key is "example.com".
QString OutboundProfile::hostKey() const {
    const QString sni = serverName.trimmed();
    return (sni.isEmpty() ? address.trimmed() : sni).toLower();
}

// Only a reality profile takes the new name. With any other security, or with an absent or empty
// name, serverName stays as read.
void OutboundProfile::applySniName(const std::optional<QString>& sniName) {
    if (sniName && !sniName->isEmpty() && security == StreamSettingsSecurity::reality) serverName = *sniName;
}

// Missing data and a configuration without outbounds give false, while data that cannot be decoded
// or is not a JSON object gives an error. Only the first outbound is read; later ones are ignored.
Expected<bool> OutboundProfile::loadFromRow(const CoreConfigRow& row, bool usePickedSni) {
    if (!row.data || row.data->isEmpty()) return false;
    auto json = decodeBase64Json(*row.data);
    if (!json) return unexpected(json.error());
    if (!json->is_object()) return failure(QStringLiteral("stored entry: the configuration is not a JSON object"));
    auto config = XrayConfig::fromJson(*json);
    if (!config) return unexpected(config.error());
    if (!config->outbounds || config->outbounds->empty()) return false;
    const XrayOutbound& first = config->outbounds->front();
    auto filled = fillFromOutbound(first);
    // The first test catches an error, the second a plain false. Both are passed on unchanged, so
    // the picked name below is applied only to a completely read profile.
    if (!filled || !*filled) return filled;
    // Has to follow the fill, because applySniName looks at the security that fillStream has just
    // set and replaces the serverName it read. The lookup uses the outbound's own tag, or an empty
    // text when it has none.
    if (usePickedSni) applySniName(pickedSniFor(first.tag.value_or(QString())));
    return true;
}

// An absent "enabled" counts as off, since an empty optional differs from true. When mux is off
// nothing is changed. When it is on, the two concurrency values are copied even if absent, while
// the UDP 443 text keeps its default when the input has none.
bool OutboundProfile::readMux(const XrayOutbound& outbound) {
    if (!outbound.mux || outbound.mux->enabled != true) return false;
    muxEnabled = true;
    muxConcurrency = outbound.mux->concurrency;
    muxXudpConcurrency = outbound.mux->xudpConcurrency;
    takeText(muxXudpProxyUDP443, outbound.mux->xudpProxyUDP443);
    return true;
}

// Fills the general fields first, then the protocol's own settings, and last the stream. Even when
// the result is false because of the protocol or its settings, protocol, name, tag, extras and mux
// may already have been set.
Expected<bool> OutboundProfile::fillFromOutbound(const XrayOutbound& outbound) {
    const QString protocolText = outbound.protocol.value_or(QString()).toLower();
    if (protocolText.isEmpty()) return false;
    const auto parsed = enumFromWireValue<XrayOutboundProtocol>(protocolText);
    if (!parsed) return false;
    protocol = *parsed;
    name = pickName(outbound);
    takeText(tag, outbound.tag);
    // Replaced outright, unlike the text fields, so extras from an earlier fill cannot leak into
    // this outbound.
    outboundExtras = outbound.extras.value_or(Json::object());
    // Must come before fillStream, whose xdrive check takes the mux values. The return value is
    // not needed, because an outbound without mux is valid.
    readMux(outbound);

    // These protocols are recognised but have no server settings to edit, so they end as false and
    // not as an error.
    if (protocol == XrayOutboundProtocol::blackhole || protocol == XrayOutboundProtocol::dns ||
        protocol == XrayOutboundProtocol::freedom)
        return false;
    if (!isNonEmptyObject(outbound.settings)) return false;
    const Json& settings = *outbound.settings;

    switch (protocol) {
        case XrayOutboundProtocol::vless: {
            auto s = VlessSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            // The port is held as text in the profile; settingsJson turns it back into a number
            // with integerOf.
            if (s->port) port = QString::number(*s->port);
            takeText(id, s->id);
            takeText(encryption, s->encryption);
            // An unrecognised flow is kept as given, so it does not make the profile unusable.
            if (isNonEmptyText(s->flow)) flow = knownValueOrAsGiven<VLESSFlow>(*s->flow);
            if (s->reverse) takeText(reverseTag, s->reverse->tag);
            // Runs on the profile's fields after they were taken, so an input without encryption
            // is judged by the value the profile already holds.
            if (!checkVlessEncryption(tag, encryption)) return false;
            break;
        }
        case XrayOutboundProtocol::vmess: {
            auto s = VmessSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            takeText(vmessId, s->id);
            if (isNonEmptyText(s->security)) vmessSecurity = knownValueOrAsGiven<VMessSecurity>(*s->security);
            break;
        }
        case XrayOutboundProtocol::shadowsocks: {
            auto s = ShadowsocksSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            if (isNonEmptyText(s->method)) {
                // An unknown method ends the read, unlike an unknown VMess security, because
                // ssMethod is an enum and cannot hold foreign text.
                const auto method = shadowsocksMethodFromName(*s->method);
                if (!method) return false;
                ssMethod = *method;
            }
            takeText(ssPassword, s->password);
            ssUot = s->uot;
            ssUotVersion = s->UoTVersion;
            break;
        }
        case XrayOutboundProtocol::trojan: {
            auto s = TrojanSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            takeText(trojanPassword, s->password);
            break;
        }
        case XrayOutboundProtocol::socks: {
            auto s = SocksSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            takeText(socksUser, s->user);
            takeText(socksPass, s->pass);
            break;
        }
        case XrayOutboundProtocol::http: {
            auto s = HttpProxySettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            takeText(httpUser, s->user);
            takeText(httpPass, s->pass);
            // A non-empty header set replaces the list as a whole; an absent or empty one leaves
            // the current list alone.
            if (s->headers && !s->headers->isEmpty()) {
                httpHeaders.clear();
                for (const auto& [key, value] : *s->headers) httpHeaders.emplace_back(key, value);
            }
            break;
        }
        // Only the address and port come from the settings. The auth text belongs to the stream
        // and is read in fillStream.
        case XrayOutboundProtocol::hysteria: {
            auto s = HysteriaOutboundSettings::fromJson(settings);
            if (!s) return unexpected(s.error());
            takeText(address, s->address);
            if (s->port) port = QString::number(*s->port);
            break;
        }
        default:
            return false;
    }

    // An outbound without stream settings is still a success; the stream fields then keep their
    // current values.
    if (outbound.streamSettings) return fillStream(*outbound.streamSettings);
    return true;
}

// Network and security are settled first because everything after depends on them: the network
// selects the transport block, and the security selects which of the TLS and reality settings are
// read. An absent or empty name keeps the current value, an unknown one gives false.
Expected<bool> OutboundProfile::fillStream(const StreamSettings& stream) {
    // Keeps the arriving stream JSON so that buildStream can restore keys for which the profile
    // has no field. The legacy xhttp block and the xdrive check below read from it as well.
    streamExtras = stream.extras.value_or(Json::object());

    if (isNonEmptyText(stream.network)) {
        const auto n = streamNetworkFromName(*stream.network);
        if (!n) return false;
        network = *n;
    }
    if (isNonEmptyText(stream.security)) {
        const auto s = enumFromWireValue<StreamSettingsSecurity>(stream.security->toLower());
        if (!s) return false;
        security = *s;
    }

    switch (network) {
        case StreamSettingsNetwork::raw:
            if (stream.rawSettings && stream.rawSettings->header) {
                const RawHeader& header = *stream.rawSettings->header;
                if (isNonEmptyText(header.type)) {
                    const auto type = enumFromWireValue<RawHeaderType>(header.type->toLower());
                    if (!type) return false;
                    rawHeaderType = *type;
                }
                // Paths and hosts are taken whatever the header type is, but typedStreamJson
                // writes them only for the http type.
                if (header.request) {
                    if (header.request->path && !header.request->path->isEmpty()) rawPaths = *header.request->path;
                    if (header.request->headers && header.request->headers->host && !header.request->headers->host->isEmpty())
                        rawHosts = *header.request->headers->host;
                }
            }
            break;
        case StreamSettingsNetwork::xhttp: {
            std::optional<XhttpSettings> x = stream.xhttpSettings;
            // Falls back to the older "splithttpSettings" key only when there is no xhttpSettings
            // block, so the newer block wins if both are present. A legacy block that cannot be
            // read is an error, not a false.
            if (!x) {
                const auto legacy = streamExtras.find("splithttpSettings");
                if (legacy != streamExtras.end() && legacy->is_object()) {
                    auto read = XhttpSettings::fromJson(*legacy);
                    if (!read) return unexpected(read.error());
                    x = *read;
                }
            }
            if (x) {
                takeText(xhttpHost, x->host);
                takeText(xhttpPath, x->path);
                takeText(xhttpMode, x->mode);
                if (isNonEmptyObject(x->extra)) xhttpExtra = *x->extra;
            }
            break;
        }
        case StreamSettingsNetwork::grpc:
            if (stream.grpcSettings) {
                takeText(grpcAuthority, stream.grpcSettings->authority);
                takeText(grpcServiceName, stream.grpcSettings->serviceName);
                if (stream.grpcSettings->multiMode) grpcMultiMode = *stream.grpcSettings->multiMode;
            }
            break;
        case StreamSettingsNetwork::ws:
            if (stream.wsSettings) {
                takeText(wsPath, stream.wsSettings->path);
                takeText(wsHost, stream.wsSettings->host);
            }
            break;
        case StreamSettingsNetwork::httpupgrade:
            if (stream.httpupgradeSettings) {
                takeText(httpupgradeHost, stream.httpupgradeSettings->host);
                takeText(httpupgradePath, stream.httpupgradeSettings->path);
            }
            break;
        case StreamSettingsNetwork::hysteria:
            if (stream.hysteriaSettings) takeText(hysteriaAuth, stream.hysteriaSettings->auth);
            break;
        // No kcp value is held in a profile field; typedStreamJson writes a default KcpSettings
        // for this transport.
        case StreamSettingsNetwork::kcp:
            break;
        // The check spans the whole profile, so it relies on fillFromOutbound having set protocol,
        // encryption, flow, reverse tag and mux before calling here. The transport's own values
        // have no typed fields and are passed as the raw stream JSON.
        case StreamSettingsNetwork::xdrive: {
            XdriveCheckSubject subject;
            subject.protocol = protocol;
            subject.security = security;
            subject.encryption = encryption;
            subject.flow = flow;
            subject.reverseTag = reverseTag;
            subject.muxEnabled = muxEnabled;
            subject.muxConcurrency = muxConcurrency;
            subject.muxXudpConcurrency = muxXudpConcurrency;
            subject.muxXudpProxyUDP443 = muxXudpProxyUDP443;
            if (!checkXdrive(tag, subject, streamExtras)) return false;
            break;
        }
    }

    if (isNonEmptyObject(stream.finalmask)) finalmask = *stream.finalmask;

    // Only the block that matches the chosen security is read. A tlsSettings block in a reality
    // stream, for instance, does not touch the fields.
    if (security == StreamSettingsSecurity::tls && stream.tlsSettings) {
        const TlsSettings& t = *stream.tlsSettings;
        takeText(serverName, t.serverName);
        if (t.alpn) {
            for (const QString& item : *t.alpn) {
                const auto a = enumFromWireValue<StreamSettingsSecurityALPN>(item);
                // Unknown protocol names are skipped without failing the profile, and repeated
                // ones are kept once, at the place of their first appearance.
                if (a && std::find(alpn.begin(), alpn.end(), *a) == alpn.end()) alpn.push_back(*a);
            }
        }
        takeText(fingerprint, t.fingerprint);
        takeText(pinnedPeerCertSha256, t.pinnedPeerCertSha256);
        takeText(verifyPeerCertByName, t.verifyPeerCertByName);
        takeText(echConfigList, t.echConfigList);
    } else if (security == StreamSettingsSecurity::reality && stream.realitySettings) {
        const RealitySettings& r = *stream.realitySettings;
        takeText(serverName, r.serverName);
        takeText(fingerprint, r.fingerprint);
        // Password and publicKey are two names for the same key here. The password wins when both
        // are filled, and typedStreamJson writes the key back under that name.
        if (isNonEmptyText(r.password))
            realityKey = *r.password;
        else
            takeText(realityKey, r.publicKey);
        takeText(shortId, r.shortId);
        takeText(mldsa65Verify, r.mldsa65Verify);
        takeText(spiderX, r.spiderX);
    }

    if (stream.sockopt) {
        const Sockopt& o = *stream.sockopt;
        // Kept as a JSON value because it may be a boolean or a number; typedStreamJson decides
        // which values are written out.
        if (o.tcpFastOpen) tcpFastOpen = *o.tcpFastOpen;
        if (o.v6only) v6only = *o.v6only;
        takeText(dialerProxy, o.dialerProxy);
        takeText(interfaceName, o.interfaceName);
        if (o.tcpMptcp) tcpMptcp = *o.tcpMptcp;
        if (o.tcpKeepAliveIdle) tcpKeepAliveIdle = o.tcpKeepAliveIdle;
        if (o.tcpKeepAliveInterval) tcpKeepAliveInterval = o.tcpKeepAliveInterval;
        if (o.tcpUserTimeout) tcpUserTimeout = o.tcpUserTimeout;
        takeText(domainStrategy, o.domainStrategy);
        // The presence of the object switches the feature on, even when it is empty. Its numbers
        // are stored as text and go back through integerOf.
        if (o.happyEyeballs) {
            happyEyeballs = true;
            const HappyEyeballs& h = *o.happyEyeballs;
            if (h.prioritizeIPv6) prioritizeIPv6 = *h.prioritizeIPv6;
            if (h.tryDelayMs) tryDelayMs = QString::number(*h.tryDelayMs);
            if (h.interleave) interleave = QString::number(*h.interleave);
            if (h.maxConcurrentTry) maxConcurrentTry = QString::number(*h.maxConcurrentTry);
        }
    }

    // Placed last so that it overrides whatever list the TLS block supplied: the hysteria
    // transport always ends up with h3 alone.
    if (network == StreamSettingsNetwork::hysteria) alpn = {StreamSettingsSecurityALPN::h3};
    return true;
}

// Builds the settings of the current protocol from its own fields only; values held for other
// protocols are not written. A port text that is not a number leaves the port absent.
Json OutboundProfile::settingsJson() const {
    const std::optional<qint64> portValue = integerOf(port);
    switch (protocol) {
        case XrayOutboundProtocol::vless: {
            VlessSettings s;
            s.address = address;
            s.port = portValue;
            s.id = id;
            // "none" is a way of saying no flow, so it is left out just like an empty text.
            if (!flow.isEmpty() && flow != QLatin1String("none")) s.flow = flow;
            s.encryption = encryption;
            if (!reverseTag.isEmpty()) s.reverse = VlessReverse{{}, reverseTag};
            return s.toJson();
        }
        case XrayOutboundProtocol::vmess: {
            VmessSettings s;
            s.address = address;
            s.port = portValue;
            s.id = vmessId;
            s.security = vmessSecurity;
            return s.toJson();
        }
        case XrayOutboundProtocol::trojan: {
            TrojanSettings s;
            s.address = address;
            s.port = portValue;
            s.password = trojanPassword;
            return s.toJson();
        }
        case XrayOutboundProtocol::shadowsocks: {
            ShadowsocksSettings s;
            s.address = address;
            s.port = portValue;
            // Writes the enum's wire name, so an alias accepted on reading does not come back in
            // its original spelling.
            s.method = wireValue(ssMethod);
            s.password = ssPassword;
            s.uot = ssUot;
            s.UoTVersion = ssUotVersion;
            return s.toJson();
        }
        case XrayOutboundProtocol::socks: {
            SocksSettings s;
            s.address = address;
            s.port = portValue;
            s.user = nonEmpty(socksUser);
            // A password is written only together with a user name; on its own it is dropped. The
            // http case follows the same rule.
            if (!socksUser.isEmpty()) s.pass = nonEmpty(socksPass);
            return s.toJson();
        }
        case XrayOutboundProtocol::http: {
            HttpProxySettings s;
            s.address = address;
            s.port = portValue;
            s.user = nonEmpty(httpUser);
            if (!httpUser.isEmpty()) s.pass = nonEmpty(httpPass);
            if (!httpHeaders.empty()) {
                OrderedMap<QString> headers;
                for (const auto& [key, value] : httpHeaders) headers.insert(key, value);
                s.headers = std::move(headers);
            }
            return s.toJson();
        }
        case XrayOutboundProtocol::hysteria: {
            HysteriaOutboundSettings s;
            // The version is fixed on writing, here and in the hysteria stream settings; the one
            // in the input is not kept.
            s.version = 2;
            s.address = address;
            s.port = portValue;
            return s.toJson();
        }
        // Protocols without editable server settings get an empty object.
        default:
            return Json::object();
    }
}

// Describes the stream from the typed fields alone, without streamExtras. Network and security are
// always set, but only the blocks for the current choice are added, so for example TLS values
// still held in a reality profile stay out.
Json OutboundProfile::typedStreamJson() const {
    StreamSettings s;
    s.network = wireValue(network);
    s.security = wireValue(security);
    if (security == StreamSettingsSecurity::tls) {
        TlsSettings t;
        t.serverName = nonEmpty(serverName);
        if (!alpn.empty()) {
            QStringList names;
            for (auto a : alpn) names << wireValue(a);
            t.alpn = names;
        }
        t.fingerprint = nonEmpty(fingerprint);
        t.pinnedPeerCertSha256 = nonEmpty(pinnedPeerCertSha256);
        t.verifyPeerCertByName = nonEmpty(verifyPeerCertByName);
        t.echConfigList = nonEmpty(echConfigList);
        s.tlsSettings = t;
    } else if (security == StreamSettingsSecurity::reality) {
        RealitySettings r;
        r.serverName = nonEmpty(serverName);
        r.fingerprint = nonEmpty(fingerprint);
        r.password = nonEmpty(realityKey);
        r.shortId = nonEmpty(shortId);
        r.mldsa65Verify = nonEmpty(mldsa65Verify);
        r.spiderX = nonEmpty(spiderX);
        s.realitySettings = r;
    }
    switch (network) {
        case StreamSettingsNetwork::raw:
            // A raw stream gets a settings block only for the http header type; for other types
            // the paths and hosts are not written.
            if (rawHeaderType == RawHeaderType::http) {
                RawHeaderRequest request;
                if (!rawPaths.isEmpty()) request.path = rawPaths;
                if (!rawHosts.isEmpty()) request.headers = RawRequestHeaders{{}, rawHosts};
                RawHeader header;
                header.type = wireValue(RawHeaderType::http);
                header.request = request;
                s.rawSettings = RawSettings{{}, header};
            }
            break;
        case StreamSettingsNetwork::xhttp: {
            XhttpSettings x;
            x.host = nonEmpty(xhttpHost);
            x.path = nonEmpty(xhttpPath);
            x.mode = xhttpMode;
            if (xhttpExtra.is_object() && !xhttpExtra.empty()) x.extra = xhttpExtra;
            s.xhttpSettings = x;
            break;
        }
        case StreamSettingsNetwork::grpc: {
            GrpcSettings g;
            g.authority = nonEmpty(grpcAuthority);
            g.serviceName = nonEmpty(grpcServiceName);
            g.multiMode = grpcMultiMode;
            s.grpcSettings = g;
            break;
        }
        case StreamSettingsNetwork::ws:
            s.wsSettings = WsSettings{{}, nonEmpty(wsPath), nonEmpty(wsHost)};
            break;
        case StreamSettingsNetwork::httpupgrade:
            s.httpupgradeSettings = HttpUpgradeSettings{{}, nonEmpty(httpupgradeHost), nonEmpty(httpupgradePath)};
            break;
        case StreamSettingsNetwork::hysteria:
            s.hysteriaSettings = HysteriaSettings{{}, 2, nonEmpty(hysteriaAuth)};
            break;
        case StreamSettingsNetwork::kcp:
            s.kcpSettings = KcpSettings{};
            break;
        // Nothing typed exists for this transport, so its settings reach the result only through
        // streamExtras in buildStream.
        case StreamSettingsNetwork::xdrive:
            break;
    }
    if (finalmask.is_object() && !finalmask.empty()) s.finalmask = finalmask;

    Sockopt o;
    // True and any number, 0 included, are written. False and values of other types are left out.
    if (tcpFastOpen && ((tcpFastOpen->is_boolean() && tcpFastOpen->get<bool>()) || tcpFastOpen->is_number()))
        o.tcpFastOpen = *tcpFastOpen;
    // Switches that are off are left absent and not written as false; the same goes for tcpMptcp
    // and prioritizeIPv6.
    if (v6only) o.v6only = true;
    o.dialerProxy = nonEmpty(dialerProxy);
    o.interfaceName = nonEmpty(interfaceName);
    if (tcpMptcp) o.tcpMptcp = true;
    o.tcpKeepAliveIdle = tcpKeepAliveIdle;
    o.tcpKeepAliveInterval = tcpKeepAliveInterval;
    o.tcpUserTimeout = tcpUserTimeout;
    o.domainStrategy = nonEmpty(domainStrategy);
    if (happyEyeballs) {
        HappyEyeballs h;
        if (prioritizeIPv6) h.prioritizeIPv6 = true;
        h.tryDelayMs = integerOf(tryDelayMs);
        h.interleave = integerOf(interleave);
        h.maxConcurrentTry = integerOf(maxConcurrentTry);
        o.happyEyeballs = h;
    }
    s.sockopt = o;
    return s.toJson();
}

// Combines the typed stream with the JSON kept from reading, then removes old keys that would
// contradict the profile. Without extras the typed stream is the whole result.
StreamSettings OutboundProfile::buildStream() const {
    const Json typed = typedStreamJson();
    if (!streamExtras.is_object() || streamExtras.empty()) return StreamSettings::fromJson(typed).value();

    // The typed JSON is the overlay, so profile fields override what arrived, while keys the
    // profile does not know stay. A field that is now empty is absent from the overlay and cannot
    // override anything, hence the explicit erasing below.
    Json merged = mergeJsonMaps(streamExtras, typed);
    if (auto sockopt = merged.find("sockopt"); sockopt != merged.end() && sockopt->is_object()) {
        // Values the profile dropped must not come back from the stream as it arrived.
        if (interfaceName.isEmpty()) sockopt->erase("interface");
        if (dialerProxy.isEmpty()) sockopt->erase("dialerProxy");
    }
    // The typed stream already carries the key as the password. Leaving the publicKey that arrived
    // would put a second, possibly outdated key beside it.
    if (auto reality = merged.find("realitySettings"); reality != merged.end() && reality->is_object() && !realityKey.isEmpty())
        reality->erase("publicKey");
    if (auto legacy = merged.find("splithttpSettings"); legacy != merged.end()) {
        // Copied before the erase, which destroys the element the iterator points to.
        const Json removed = *legacy;
        merged.erase(legacy);
        // The old block is carried over only if the network is still xhttp and the stream arrived
        // without the newer block, the same case in which fillStream read it. It serves as the
        // base under the current values: an old path "/a" with the profile now at "/b" gives "/b",
        // and unknown keys of the old block remain. Otherwise it is simply dropped.
        if (removed.is_object() && network == StreamSettingsNetwork::xhttp && !streamExtras.contains("xhttpSettings")) {
            const auto current = merged.find("xhttpSettings");
            const Json overlay = current != merged.end() && current->is_object() ? *current : Json::object();
            merged["xhttpSettings"] = mergeJsonMaps(removed, overlay);
        }
    }
    auto stream = StreamSettings::fromJson(merged);
    if (!stream) {
        // The extras hold a value the model cannot read back; the typed stream alone is still sound.
        return StreamSettings::fromJson(typed).value();
    }
    // The extras receive the whole merged object, so keys without a member in the model are
    // carried along with the stream.
    stream->extras = merged;
    return *stream;
}

// Reverse of fillFromOutbound. It only reads the profile and does not repeat the checks made while
// filling.
XrayOutbound OutboundProfile::toOutbound() const {
    XrayOutbound out;
    out.name = name;
    out.protocol = wireValue(protocol);
    out.settings = settingsJson();
    out.tag = tag;
    out.streamSettings = buildStream();
    // With mux off the member stays absent, and concurrency values still held in the profile are
    // not written.
    if (muxEnabled) {
        XrayMux mux;
        mux.enabled = true;
        mux.concurrency = muxConcurrency;
        mux.xudpConcurrency = muxXudpConcurrency;
        mux.xudpProxyUDP443 = muxXudpProxyUDP443;
        out.mux = mux;
    }
    if (outboundExtras.is_object() && !outboundExtras.empty()) out.extras = copyJsonMap(outboundExtras);
    return out;
}

}  // namespace vornak
