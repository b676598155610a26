#include "core/config/StoredConfigRecords.h"

#include "backend/AppBuildConfig.h"
#include "common/Text.h"

#include <iterator>

namespace vornak {

namespace {
struct PingUrlEntry {
    PingUrl url;
    const char* label;
};
// In the order of the build's ping addresses.
constexpr PingUrlEntry kPingUrls[] = {{PingUrl::cloudflare, "Cloudflare"}, {PingUrl::google, "Google"}};
}  // namespace

QString pingUrlLabel(PingUrl url) {
    for (const auto& e : kPingUrls)
        if (e.url == url) return QString::fromLatin1(e.label);
    return {};
}

QString pingUrlAddress(PingUrl url) {
    const QStringList& configured = appBuildConfig().pingUrls;
    for (qsizetype i = 0; i < qsizetype(std::size(kPingUrls)); ++i)
        if (kPingUrls[i].url == url) return configured.value(i);
    return {};
}

std::optional<PingUrl> pingUrlFromName(QStringView name) {
    for (const auto& e : kPingUrls)
        if (name == QLatin1String(e.label)) return e.url;
    return std::nullopt;
}

const schema::Table<PingStateSetting>& PingStateSetting::table() {
    using R = PingStateSetting;
    static const schema::Table<R> t{schema::field("timeout", &R::timeout), schema::field("url", &R::url)};
    return t;
}

std::optional<qsizetype> base64UrlDecodedLength(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool ok =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!ok) return std::nullopt;
    }
    if (text.size() % 4 == 1) return std::nullopt;
    QByteArray padded = text.toLatin1();
    while (padded.size() % 4 != 0) padded.append('=');
    auto decoded =
        QByteArray::fromBase64Encoding(padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded.size();
}

}  // namespace vornak
