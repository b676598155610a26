#include "core/config/OutboundEntryChecks.h"

#include "core/config/StoredConfigRecords.h"
#include "log/AppLog.h"

#include <QHostAddress>
#include <QUrl>

namespace vornak {

QString removeWhitespace(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) out += c;
    return out;
}

bool isValidVlessEncryption(const QString& text) {
    const QString compact = removeWhitespace(text);
    if (compact == QLatin1String("none")) return true;
    const QStringList parts = compact.split(QLatin1Char('.'));
    if (parts.size() < 4) return false;
    if (parts[0] != QLatin1String("mlkem768x25519plus")) return false;
    static const QStringList modes{QStringLiteral("native"), QStringLiteral("xorpub"), QStringLiteral("random")};
    static const QStringList handshakes{QStringLiteral("1rtt"), QStringLiteral("0rtt")};
    if (!modes.contains(parts[1]) || !handshakes.contains(parts[2])) return false;
    bool sawKey = false;
    for (qsizetype i = 3; i < parts.size(); ++i) {
        // Short parts carry options the core reads itself; only key-sized parts are checked.
        if (parts[i].size() < 20) continue;
        const auto length = base64UrlDecodedLength(parts[i]);
        if (!length || (*length != 32 && *length != 1184)) return false;
        sawKey = true;
    }
    return sawKey;
}

namespace {

QString ru(const char* utf8) { return QString::fromUtf8(utf8); }

bool isControl(QChar c) { return (c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7F; }

bool isSafeRelativePath(const QString& path) {
    for (QChar c : path)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c.unicode() == 0x7F) return false;
    for (const QString& segment : path.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    return true;
}

const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<QString> textMember(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return qstr(*v);
}

bool isBucketForVirtualHost(const QString& bucket) {
    for (QChar c : bucket) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-')) return false;
    }
    return !bucket.contains(QLatin1String("..")) && !bucket.startsWith(QLatin1Char('.')) && !bucket.endsWith(QLatin1Char('.'));
}

}  // namespace

std::optional<QString> xdriveS3RejectReason(const Json& settings, const QStringList& secrets) {
    const Json* s3 = member(settings, "s3");
    if (!s3 || !s3->is_object()) return ru("s3 без объекта s3");

    const auto endpointText = textMember(*s3, "endpoint");
    QUrl endpoint;
    if (endpointText) endpoint = QUrl(*endpointText, QUrl::StrictMode);
    const QString scheme = endpoint.scheme().toLower();
    if (!endpointText || !endpoint.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        endpoint.host().isEmpty() || !endpoint.userInfo().isEmpty() || endpoint.hasQuery() || endpoint.hasFragment())
        return ru("s3 с негодным endpoint");

    if (const Json* region = member(*s3, "region")) {
        bool ok = region->is_string();
        if (ok)
            for (QChar c : qstr(*region))
                if (isControl(c) || c == QLatin1Char('/') || c == QLatin1Char(',') || c == QLatin1Char(' ') || c == QLatin1Char('\t'))
                    ok = false;
        if (!ok) return ru("s3 с негодным region");
    }

    std::optional<bool> pathStyle;
    if (const Json* v = member(*s3, "pathStyle")) {
        if (!v->is_boolean()) return ru("s3 с pathStyle не true/false");
        pathStyle = v->get<bool>();
    }

    const auto bucket = textMember(*s3, "bucket");
    if (!bucket || bucket->contains(QLatin1Char('/')) || !isSafeRelativePath(*bucket)) return ru("s3 с негодным bucket");

    if (pathStyle == false) {
        const bool hostIsAddress = !QHostAddress(endpoint.host()).isNull();
        if (hostIsAddress || !isBucketForVirtualHost(*bucket)) return ru("s3 с bucket не под virtual-hosted");
    }

    auto remoteFolder = textMember(settings, "remoteFolder");
    if (remoteFolder && remoteFolder->endsWith(QLatin1Char('/'))) remoteFolder->chop(1);
    if (!remoteFolder || !isSafeRelativePath(*remoteFolder)) return ru("s3 с негодным remoteFolder");

    if (secrets.size() < 2 || secrets.size() > 3) return ru("s3 без двух-трёх secrets");
    if (secrets[0].isEmpty() || secrets[1].isEmpty()) return ru("s3 с пустым secret");
    for (qsizetype i = 0; i < secrets.size(); ++i)
        for (QChar c : secrets[i]) {
            if (isControl(c)) return ru("s3 с негодным secret");
            if (i == 0 && (c == QLatin1Char('/') || c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\t')))
                return ru("s3 с негодным secret");
        }
    return std::nullopt;
}

std::optional<QString> xdriveRejectReason(const XdriveCheckSubject& subject, const Json& stream) {
    if (subject.protocol != XrayOutboundProtocol::vless) return ru("не у VLESS");
    if (subject.security == StreamSettingsSecurity::reality) return ru("с REALITY (ядро допускает только tls/none)");
    const QString encryption = subject.encryption.trimmed();
    if (encryption.isEmpty() || encryption == QLatin1String("none")) return ru("без VLESS encryption");
    const QString flow = subject.flow.trimmed();
    if (!flow.isEmpty() && flow != QLatin1String("none")) return ru("с VLESS flow");
    // A reverse tunnel carries its own multiplexing, so the mux rules apply only without one.
    if (subject.reverseTag.isEmpty()) {
        if (!subject.muxEnabled) return ru("без включённого mux");
        if ((subject.muxConcurrency && *subject.muxConcurrency < 0) || (subject.muxXudpConcurrency && *subject.muxXudpConcurrency < 0))
            return ru("с отрицательным concurrency у mux");
        if (subject.muxXudpProxyUDP443 == QLatin1String("skip")) return ru("с mux xudpProxyUDP443 skip");
        if (subject.muxXudpProxyUDP443 != QLatin1String("reject") && subject.muxXudpProxyUDP443 != QLatin1String("allow"))
            return ru("с неизвестным mux xudpProxyUDP443");
    }
    const Json* settings = member(stream, "xdriveSettings");
    if (!settings || !settings->is_object()) return ru("без xdriveSettings");

    QStringList secrets;
    if (const Json* list = member(*settings, "secrets")) {
        if (!list->is_array()) return ru("с secrets не списком строк");
        for (const Json& item : *list) {
            if (!item.is_string()) return ru("с secrets не списком строк");
            secrets << qstr(item);
        }
    }

    const auto service = textMember(*settings, "service");
    if (service == QLatin1String("local")) return std::nullopt;
    if (service == QLatin1String("google-drive") || service == QLatin1String("Google Drive")) {
        if (secrets.size() != 3) return ru("google-drive без трёх secrets");
        return std::nullopt;
    }
    if (service == QLatin1String("template")) {
        const Json* tmpl = member(*settings, "template");
        if (!tmpl || !tmpl->is_object() || tmpl->empty()) return ru("template без объекта template");
        return std::nullopt;
    }
    if (service == QLatin1String("s3")) return xdriveS3RejectReason(*settings, secrets);
    return ru("с неизвестным service");
}

bool checkVlessEncryption(const QString& tag, const QString& encryption) {
    if (isValidVlessEncryption(removeWhitespace(encryption))) return true;
    appLog(ru("/session: вход ") + tag + ru(" — негодный VLESS encryption, пропущен"));
    return false;
}

bool checkXdrive(const QString& tag, const XdriveCheckSubject& subject, const Json& stream) {
    const auto reason = xdriveRejectReason(subject, stream);
    if (!reason) return true;
    appLog(ru("/session: вход ") + tag + ru(" — xdrive ") + *reason + ru(", пропущен"));
    return false;
}

}  // namespace vornak
