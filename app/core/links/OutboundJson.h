#pragma once
// Outbound JSON brought into the form the client stores: proxy outbounds picked out of full
// configurations, labels cleaned, stable tags for foreign outbounds, chaining removed, server lists
// flattened. Every operation works on its arguments alone and never throws on bad input.
#include "common/Json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vornak {

// "protocol" values of outbounds that carry user traffic to a server (lower case, in this order).
const QStringList& proxyOutboundProtocols();
// Protocols whose settings must name an address and port.
const QStringList& endpointProtocols();

struct OutboundCandidate {
    Json outbound;   // an object, always a copy of what was decoded
    QString remark;  // the configuration's "remarks" for outbounds of a full configuration, else empty
};

// A JSON value as text: texts as they are, numbers in decimal, true/false, null and missing as
// empty, anything else as compact JSON.
QString jsonValueText(const Json& value);

// No control characters, single blanks, trimmed, at most 64 code points.
QString cleanOutboundLabel(const QString& text);
// The entry's display name: a telling tag, else the remark, else the server address, else the
// generic tag, else the protocol.
QString outboundDisplayName(const Json& outbound, const QString& remark);
// "ext-" and 20 hex digits of the SHA-1 of the outbound without its tag; "-2", "-3", ... when the
// tag is taken already. The tag is added to `usedTags`.
QString makeExtOutboundTag(const Json& outbound, QSet<QString>& usedTags);
// Removes "proxySettings" and, from every "sockopt" at any depth, "dialerProxy" and "interface".
// True when anything was removed.
bool stripOutboundChaining(Json& outbound);

// Whether a "sendThrough" value is one the core accepts: an IP address, a CIDR block or "origin".
bool isSendThroughAddress(const Json& value);
// The core library puts a share link's remark into "sendThrough" and leaves "tag" empty. A
// "sendThrough" that is not an address is removed (the core refuses it); the result is the remark
// to name the entry by: that text when the outbound has no tag and the text is not blank, else
// `remark`.
QString takeSendThroughName(Json& outbound, const QString& remark);

bool isProxyOutbound(const Json& object);
void collectConfigOutbounds(const Json& config, std::vector<OutboundCandidate>& out);
// Nothing when the text is not JSON or not a usable shape; may be an empty list.
std::optional<std::vector<OutboundCandidate>> outboundsFromXrayJson(const QString& text);

// A copy whose "settings" take the flat form (address and port, and the first user's fields, at
// the top of "settings"); "hysteria2" becomes "hysteria".
Json flattenOutboundSettings(const Json& outbound);
std::vector<Json> flattenOutbounds(const std::vector<Json>& outbounds);
// The "settings" keys of an outbound (in either form) that its stored entry cannot keep: those its
// protocol's settings record does not model. Empty for protocols without a record.
QStringList droppedSettingsKeys(const Json& outbound);
// True when an outbound of a protocol that needs an endpoint has no usable address or port.
bool outboundLacksEndpoint(const Json& outbound);

}  // namespace vornak
