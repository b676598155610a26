#pragma once
// Checks that reject an outbound entry while it is read into a profile: the form of the VLESS
// encryption setting, and the rules of the xdrive transport. A rejection leaves one app-log line
// naming the entry's tag and the reason; nothing else.
#include "common/Json.h"
#include "core/config/ConfigEnums.h"

#include <QString>
#include <optional>

namespace vornak {

// What the xdrive rules look at in the profile being read.
struct XdriveCheckSubject {
    XrayOutboundProtocol protocol = XrayOutboundProtocol::vless;
    StreamSettingsSecurity security = StreamSettingsSecurity::none;
    QString encryption = QStringLiteral("none");
    QString flow;
    QString reverseTag;
    bool muxEnabled = false;
    std::optional<qint64> muxConcurrency;
    std::optional<qint64> muxXudpConcurrency;
    QString muxXudpProxyUDP443 = QStringLiteral("reject");
};

QString removeWhitespace(const QString& text);

// "none", or "mlkem768x25519plus.<native|xorpub|random>.<1rtt|0rtt>" followed by parts of which at
// least one is a key (unpadded base64url of 32 or 1184 bytes). White space is ignored.
bool isValidVlessEncryption(const QString& text);

// The reason of the first failing xdrive rule for the stream object as it arrived, or none.
std::optional<QString> xdriveRejectReason(const XdriveCheckSubject& subject, const Json& stream);
// The reason of the first failing s3 rule, or none.
std::optional<QString> xdriveS3RejectReason(const Json& xdriveSettings, const QStringList& secrets);

// Both log the rejection ("/session: вход <tag> — …, пропущен") and give false; true when accepted.
bool checkVlessEncryption(const QString& tag, const QString& encryption);
bool checkXdrive(const QString& tag, const XdriveCheckSubject& subject, const Json& stream);

}  // namespace vornak
